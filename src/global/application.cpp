/*
 * Holds the process's one application object, built on the first App() call, and resolves disk
 * names to storage drivers.
 */
#include "global/application.hpp"

#include <stdexcept>

#include "utils/storage/storage.hpp"

namespace global {

Application& App() {
    static Application app;
    return app;
}

std::shared_ptr<const storage::Storage> Application::Disk() const {
    // The default's name is loaded anew on each call.
    return Disk(*Config.Storage.Default.load());
}

std::shared_ptr<const storage::Storage> Application::Disk(const std::string& disk) const {
    auto driver = storage::Disk(disk);
    if (!driver) throw std::runtime_error(driver.error().what());
    return driver.value();
}

}  // namespace global
