/*
 * Keeps one process-wide copy of the blacklist in step with Redis and answers from it without
 * network access. The copy is filled by a scan of the blacklist keys and by channel messages; both
 * pass through ParseRevocation, so malformed data is dropped. The scan runs before subscribing and
 * again in the subscribed callback, which covers entries announced in between. An entry that
 * arrives by both routes does no harm, because adding it twice changes nothing.
 */
#include "app/services/common/jwtService/revocation_feed.hpp"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/services/common/jwtService/jwt_service.hpp"
#include "app/services/common/loadedSettings/loaded_settings.hpp"
#include "global/application.hpp"
#include "global/redis_key.hpp"
#include "platform/redis/client.hpp"
#include "platform/redis/subscriber.hpp"
#include "utils/md5/md5.hpp"

namespace common::jwtService {
namespace {

// Keys read per round trip while loading.
constexpr size_t kLoadBatch = 500;

RevokedTokens& Copy() {
    static RevokedTokens copy;
    return copy;
}

std::string Channel() {
    return global::Key("jwt_revocations");
}

// The mutex guards the pointer, which FollowRevocations replaces and StopFollowingRevocations
// takes away.
struct Following {
    std::mutex mu;
    std::unique_ptr<zv::redis::Subscriber> subscriber;
};

Following& Feed() {
    static Following feed;
    return feed;
}

void Reload() {
    auto client = global::App().Redis.load();
    if (!client) return;
    if (auto st = LoadRevocations(*client, NowSeconds()); !st.ok()) {
        global::Log().Error("加载令牌黑名单失败", {zv::log::Err(st.error().what())});
    }
}

void Learn(std::string_view message) {
    // A message that does not parse is dropped without a log entry. This instance's own
    // announcements also come back here and change nothing.
    if (auto r = ParseRevocation(message)) Copy().Add(*r, NowSeconds());
}

}  // namespace

bool RevokedHere(std::string_view tokenStr, int64_t now) {
    const int64_t grace = common::loadedSettings::Jwt().load()->JwtBlacklistGracePeriod;
    return Copy().Refuses(utils::MD5(tokenStr), now, grace);
}

void Announce(const Revocation& r) {
    // The local copy learns first, so this instance knows the entry even when publishing fails;
    // the others then get it from their next load.
    Copy().Add(r, NowSeconds());
    auto client = global::App().Redis.load();
    if (!client) return;
    if (auto sent = client->Command({"PUBLISH", Channel(), RevocationMessage(r)}); !sent) {
        global::Log().Error("令牌黑名单通知失败", {zv::log::Err(sent.error().what())});
    }
}

zv::Status LoadRevocations(zv::redis::Client& client, int64_t now) {
    const std::string prefix = global::Key(kBlackListName);
    auto keys = client.Scan(prefix + "*", 1000);
    if (!keys) return keys.error();
    for (size_t first = 0; first < keys.value().size(); first += kLoadBatch) {
        const size_t last = std::min(keys.value().size(), first + kLoadBatch);
        std::vector<std::vector<std::string>> commands;
        for (size_t i = first; i < last; ++i) {
            commands.push_back({"GET", keys.value()[i]});
            commands.push_back({"TTL", keys.value()[i]});
        }
        auto replies = client.Pipeline(commands);
        if (!replies) return replies.error();
        for (size_t i = first; i < last; ++i) {
            // Each key has two replies, GET then TTL: with first = 500, key 502 has them at 4 and
            // 5.
            const auto& value = replies.value()[2 * (i - first)];
            const auto& ttl = replies.value()[2 * (i - first) + 1];
            // A key can lapse between the scan and this read: GET then gives nil, or TTL gives -2.
            // Just that key is skipped, while a failed pipeline ends the load.
            if (!value || !ttl || value.value().IsNil() || ttl.value().integer == -2) continue;
            // -1: kept without expiry. The value is checked as a message's time would be.
            const int64_t life = ttl.value().integer;
            // Rebuilds the channel's text form. With now = 1000, a TTL of 60 gives the expiry
            // 1060, and a TTL of -1 gives 0, never.
            auto r =
                ParseRevocation(keys.value()[i].substr(prefix.size()) + " " + value.value().text +
                                " " + std::to_string(life > 0 ? now + life : 0));
            if (r) Copy().Add(*r, now);
        }
    }
    return std::nullopt;
}

void FollowRevocations() {
    auto client = global::App().Redis.load();
    if (!client) return;
    Reload();
    std::lock_guard lk(Feed().mu);
    // Reload and Learn do not take this mutex, so a callback that runs while it is held cannot
    // block on it.
    Feed().subscriber = std::make_unique<zv::redis::Subscriber>(
        client->options(), Channel(),
        zv::redis::Subscriber::Handlers{
            .subscribed = Reload,  // what was announced while it was away
            .message = Learn,
            .dropped =
                [](const std::string& reason) {
                    global::Log().Error("令牌黑名单订阅中断", {zv::log::Err(reason)});
                },
        });
}

void StopFollowingRevocations() {
    std::unique_ptr<zv::redis::Subscriber> stopping;
    {
        std::lock_guard lk(Feed().mu);
        // Moved out under the lock but destroyed at the end of the function, after the lock is
        // released. A second call finds null and does nothing.
        stopping = std::move(Feed().subscriber);
    }
}

}  // namespace common::jwtService
