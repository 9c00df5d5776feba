/*
 * Turns the log settings into rotating file writers and the application logger, which writes
 * through the one writer AppLogWriter keeps.
 */
#include "bootstraps/log.hpp"

#include <sys/stat.h>

#include "global/application.hpp"
#include "platform/log/rotating_writer.hpp"

namespace bootstraps {

std::shared_ptr<zv::log::RotatingWriter> NewLogWriter(const std::string& filename) {
    const auto& c = global::App().Config.Log;
    zv::log::RotatingWriter::Options o;
    o.path = c.RootDir + "/" + filename;
    // The setting is in megabytes: the built-in 500 gives 500 * 1024 * 1024 = 524288000 bytes.
    o.maxSizeBytes = c.MaxSize * 1024 * 1024;
    o.maxBackups = static_cast<int>(c.MaxBackups);
    o.maxAgeDays = static_cast<int>(c.MaxAge);
    o.compress = c.Compress;
    return std::make_shared<zv::log::RotatingWriter>(o);
}

std::shared_ptr<zv::log::RotatingWriter> AppLogWriter() {
    // Made on the first call only, so the settings must be filled before then; a later change of
    // file name has no effect here.
    static const auto writer = NewLogWriter(global::App().Config.Log.Filename);
    return writer;
}

std::shared_ptr<zv::log::Logger> InitializeLog() {
    const auto& config = global::App().Config;
    // One level only; the writer creates deeper missing folders itself.
    ::mkdir(config.Log.RootDir.c_str(), 0777);
    zv::log::Options o;
    o.env = config.App.Env;
    o.level = config.Log.Level;
    o.format = config.Log.Format;
    o.showLine = config.Log.ShowLine;
    return std::make_shared<zv::log::Logger>(o, AppLogWriter());
}

}  // namespace bootstraps
