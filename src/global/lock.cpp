/*
 * Takes and releases a lock kept as a Redis key whose value is its owner.
 */
#include "global/lock.hpp"

#include "global/application.hpp"
#include "platform/redis/client.hpp"

namespace global {
namespace {

const zv::redis::Script& Releaser() {
    // Redis runs a script without other commands in between, so the key cannot expire and pass to
    // another owner between the compare and the delete.
    static const zv::redis::Script script(
        "\n"
        "if redis.call(\"get\",KEYS[1]) == ARGV[1] then\n"
        "    return redis.call(\"del\",KEYS[1])\n"
        "else\n"
        "    return 0\n"
        "end\n");
    return script;
}

}  // namespace

const std::string& ReleaseLockScript() {
    return Releaser().Source();
}

bool lock::Get() const {
    auto client = App().Redis.load();
    if (!client) return false;
    auto taken = client->Set(name, owner, seconds, true);
    return taken && taken.value();
}

bool lock::Release() const {
    auto client = App().Redis.load();
    if (!client) return false;
    auto r = client->Eval(Releaser(), {name}, {owner});
    // The script returns 1 only when del removed the key.
    return r && r.value().kind == zv::redis::Value::Kind::Integer && r.value().integer == 1;
}

}  // namespace global
