/*
 * Brings a bot document into the database by way of a plan. The document is read and checked
 * first; then the stored rows are loaded, matched to the incoming ones by key, and each pair or
 * lone row gets a step: add, change, same, keep or delete. Withheld secrets are filled in from the
 * stored rows during the matching, and buttons are checked against the commands that would remain.
 * A dry run stops at the plan, while an import carries out the steps inside a transaction.
 */
#include "app/services/common/botTransfer/import.hpp"

#include <map>
#include <set>
#include <type_traits>

#include "app/models/common/common.hpp"
#include "app/services/common/botTransfer/document.hpp"
#include "app/services/common/botTransfer/document_format.hpp"
#include "app/services/common/botTransfer/items.hpp"
#include "app/services/common/botTransfer/url_secrets.hpp"

namespace botTransfer {
namespace {

using namespace myBotModel;
using zv::db::Session;

// The order must match kActionNames, which Note indexes by the enum's value.
enum class Action { Add, Change, Same, Keep, Delete };

constexpr const char* kActionNames[] = {"add", "change", "same", "keep", "delete"};

template <class T>
struct Step {
    // The pointers lead into the incoming and stored vectors, so both must stay alive and
    // unresized for as long as the steps are used.
    Action action;
    T* incoming;        // add, change, same
    const T* existing;  // change, same, keep, delete
    bool needsSecret = false;
};

// A withheld secret takes the stored row's value when that row has one (the address only when
// it differs from the document's in its secret parts alone); otherwise the row is written
// without it, disabled, and the plan says it needs its secret.
bool RestoreSecrets(MyBotUserOwnApi& in, const MyBotUserOwnApi* stored) {
    const auto& table = MyBotUserOwnApiTable();
    const std::string withheld(kWithheld);
    bool needs = false;
    Json item = ItemOf(table, in, "");
    // For a new row this is an empty object, so no column can be restored from it and each
    // withheld one falls to the empty value below.
    const Json before = stored ? ItemOf(table, *stored, "") : Json::object();
    Json restored = Json::object();
    for (const auto& c : table.schema().columns) {
        auto it = item.find(c.name);
        if (!c.secret || it == item.end() || *it != withheld) continue;
        auto old = before.find(c.name);
        // A stored value that is empty, or is the marker itself, is no secret to restore.
        if (old != before.end() && old->is_string() && *old != withheld &&
            !old->get_ref<const std::string&>().empty()) {
            restored[c.name] = *old;
        } else {
            restored[c.name] = "";
            needs = true;
        }
    }
    // Only the columns that held the marker are in restored; the rest of the row came from the
    // document and is not part of this update.
    table.FromJson<Json>(restored, in);
    if (in.Url.find(kWithheld) != std::string::npos) {
        // Masking the stored address the same way the export did shows whether the two differ only
        // in their secret parts. If they match, the whole stored address is taken; if host, path
        // or another visible part was edited, the stored secret is not carried over to the new
        // address and the marker stays in the text.
        if (stored != nullptr && WithholdUrlSecrets(stored->Url) == in.Url) {
            in.Url = stored->Url;
        } else {
            needs = true;
        }
    }
    // The status is changed before the comparison in Compare, so a stored row that is enabled
    // shows up as changed.
    if (needs) in.Status = 0;
    return needs;
}

template <class T>
bool RestoreSecrets(T&, const T*) {
    // Greetings and commands take this overload and are left as they are; for a custom API the
    // plain function above is the better match.
    return false;
}

template <class T>
std::vector<Step<T>> Compare(std::vector<T>& incoming, const std::vector<T>& stored,
                             bool deleteMissing) {
    std::map<std::string, const T*> byKey;
    // With two stored rows of the same key, emplace keeps the first. The later one is never
    // matched, so it ends up among the rows to keep or delete.
    for (const auto& s : stored) byKey.emplace(KeyOf(s), &s);
    std::set<const T*> matched;
    std::vector<Step<T>> steps;
    for (auto& in : incoming) {
        auto it = byKey.find(KeyOf(in));
        const T* old = it == byKey.end() ? nullptr : it->second;
        // This has to come before the texts are compared: a marker still in place would make an
        // otherwise equal row look changed.
        const bool needs = RestoreSecrets(in, old);
        if (old == nullptr) {
            steps.push_back({Action::Add, &in, nullptr, needs});
            continue;
        }
        matched.insert(old);
        // The text takes in the children too, so one edited button or option makes the whole row a
        // change.
        const bool same = ItemText(in) == ItemText(*old);
        steps.push_back({same ? Action::Same : Action::Change, &in, old, needs});
    }
    // What is left are stored rows the document doesn't mention. They are kept unless the caller
    // asked for them to be deleted, and their steps follow the adds and changes.
    for (const auto& s : stored) {
        if (matched.contains(&s)) continue;
        steps.push_back({deleteMissing ? Action::Delete : Action::Keep, nullptr, &s});
    }
    return steps;
}

template <class T>
void Note(ImportPlan& plan, const char* kind, const std::vector<Step<T>>& steps) {
    for (const auto& s : steps) {
        // One of the two pointers is always set: adds, changes and equal rows have an incoming
        // row, kept and deleted ones a stored row.
        const T& row = s.incoming ? *s.incoming : *s.existing;
        plan.Items.push_back(
            {kind, KeyOf(row), kActionNames[static_cast<int>(s.action)], s.needsSecret});
        switch (s.action) {
            case Action::Add:
                ++plan.Added;
                break;
            case Action::Change:
                ++plan.Changed;
                break;
            case Action::Same:
                ++plan.Same;
                break;
            case Action::Keep:
                ++plan.Kept;
                break;
            case Action::Delete:
                ++plan.Deleted;
                break;
        }
        // The flag adds 0 or 1, so this counts rows that lack a secret, not the secrets missing.
        plan.NeedSecret += s.needsSecret;
    }
}

struct Plan {
    std::vector<Step<MyBotDefaultMessage>> messages;
    std::vector<Step<MyBotCommand>> commands;
    std::vector<Step<MyBotUserOwnApi>> apis;
};

// What a chat message would be answered by once the plan is applied: the chat's own matching
// (a command exactly, a custom API exactly unless it matches substrings, or by substring).
class Answerers {
  public:
    explicit Answerers(const Plan& plan) {
        for (const auto& s : plan.commands) {
            if (const auto* row = Remaining(s)) commands_.insert(row->Command);
        }
        for (const auto& s : plan.apis) {
            const auto* row = Remaining(s);
            if (row == nullptr) continue;
            if (row->MatchingRule == "SubstringMatching") {
                // An empty command is left out because find returns position 0 for an empty
                // string, and it would then seem to answer any text.
                if (!row->Command.empty()) substrings_.push_back(row->Command);
            } else {
                exact_.insert(row->Command);
            }
        }
    }

    bool Answers(const std::string& text) const {
        // The set lookups come first; the substring rules need a scan of the whole list.
        if (commands_.contains(text) || exact_.contains(text)) return true;
        for (const auto& s : substrings_) {
            if (text.find(s) != std::string::npos) return true;
        }
        return false;
    }

  private:
    template <class T>
    static const T* Remaining(const Step<T>& s) {
        if (s.action == Action::Delete) return nullptr;
        // The incoming row wins over the stored one, since its matching rule is the one that will
        // hold after the import. A kept row has no incoming side and counts as it is stored.
        return s.incoming ? s.incoming : s.existing;
    }

    std::set<std::string> commands_;
    std::set<std::string> exact_;
    std::vector<std::string> substrings_;
};

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    // For " /start" followed by a line break, first is 1 and the last kept position is 6, so 6
    // characters are taken.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A button that sends a command must send one the bot answers.
template <class T>
std::optional<std::string> DanglingButton(const char* kind, const std::vector<Step<T>>& steps,
                                          const Answerers& answerers) {
    for (const auto& s : steps) {
        // Kept and deleted rows have no incoming side, so only buttons that stand in the document
        // are checked.
        if (s.incoming == nullptr || !s.incoming->Buttons) continue;
        for (const auto& b : *s.incoming->Buttons) {
            if (b.Business != "sendCommand") continue;
            // A button without command content is checked by its label, and spaces at the ends
            // don't count. One that comes out empty is passed over.
            const std::string sent = Trimmed(b.CommandContent.empty() ? b.Name : b.CommandContent);
            if (sent.empty() || answerers.Answers(sent)) continue;
            return std::string(kind) + " \"" + KeyOf(*s.incoming) + "\": button \"" + b.Name +
                   "\" sends \"" + sent + "\", which no command or custom API answers";
        }
    }
    return std::nullopt;
}

// ---- writing rows ----

// Writes the row's own columns exactly as given (an insert alone would put column defaults in
// place of zero values): inserted when id is 0, else saved over that row. Children are written
// by the caller.
template <class T>
zv::Result<int64_t> WriteRow(Session& s, const zv::db::Table<T>& table, std::type_identity_t<T> row,
                             const std::type_identity_t<T>* stored) {
    // Without a stored row the insert runs on a copy, so whatever it fills in there doesn't
    // disturb row. Only the new id and creation time are taken over, and the Save below then
    // writes the given values, zeros included.
    if (stored == nullptr) {
        T inserted = row;
        if (auto st = table.Insert(s, inserted); !st.ok()) return st.error();
        row.Id = inserted.Id;
        if constexpr (std::is_base_of_v<models::Timestamps, T>) row.CreatedAt = inserted.CreatedAt;
    } else {
        // The id comes from the stored row, so a changed row keeps its identity, and its creation
        // time is carried along so that Save doesn't replace it with the blank one of a freshly
        // read row.
        row.Id = stored->Id;
        if constexpr (std::is_base_of_v<models::Timestamps, T>) row.CreatedAt = stored->CreatedAt;
    }
    if (auto st = table.Save(s, row); !st.ok()) return st.error();
    return row.Id;
}

template <class C>
zv::Status RemoveChildren(Session& s, const zv::db::Table<C>& table, const std::string& link,
                          int64_t ownerId) {
    // The link is a column name and can't be bound as a parameter, so it is quoted; the owner's id
    // is bound.
    auto gone = table.Find().Where(zv::db::QuoteName(link) + " = ?", {ownerId}).Delete(s);
    if (!gone) return gone.error();
    return std::nullopt;
}

template <class C>
zv::Status AddChildren(Session& s, const zv::db::Table<C>& table,
                       const std::optional<std::vector<C>>& list, int64_t C::*link,
                       int64_t ownerId) {
    if (!list) return std::nullopt;
    // Works on copies, so the plan's rows stay unchanged while each child gets its owner's id.
    // Children go in as new rows with new ids.
    for (C c : *list) {
        c.*link = ownerId;
        auto written = WriteRow(s, table, std::move(c), nullptr);
        if (!written) return written.error();
    }
    return std::nullopt;
}

// How one kind's rows and children are written and removed.
template <class T>
struct Writer;

template <>
struct Writer<MyBotDefaultMessage> {
    // Replaces the children as a whole: the old ones are removed, then those of the given row are
    // added. Passing a row with empty lists therefore just removes them, which is how Apply clears
    // a row it deletes.
    static zv::Status Children(Session& s, const MyBotDefaultMessage& m, int64_t id) {
        const auto& bt = MyBotDefaultMessageButtonTable();
        if (auto st = RemoveChildren(s, bt, "my_bot_default_message_id", id); !st.ok()) return st;
        return AddChildren(s, bt, m.Buttons, &MyBotDefaultMessageButton::MyBotDefaultMessageId, id);
    }
    static const zv::db::Table<MyBotDefaultMessage>& Table() { return MyBotDefaultMessageTable(); }
};

template <>
struct Writer<MyBotCommand> {
    static zv::Status Children(Session& s, const MyBotCommand& c, int64_t id) {
        const auto& bt = MyBotCommandButtonTable();
        if (auto st = RemoveChildren(s, bt, "my_bot_command_id", id); !st.ok()) return st;
        return AddChildren(s, bt, c.Buttons, &MyBotCommandButton::MyBotCommandId, id);
    }
    static const zv::db::Table<MyBotCommand>& Table() { return MyBotCommandTable(); }
};

template <>
struct Writer<MyBotUserOwnApi> {
    static zv::Status Children(Session& s, const MyBotUserOwnApi& a, int64_t id) {
        const auto& bt = MyBotUserOwnApiButtonTable();
        const auto& ft = MyBotUserOwnApiFormItemTable();
        const auto& ot = MyBotUserOwnApiFormItemOptionTable();
        if (auto st = RemoveChildren(s, bt, "my_bot_user_own_api_id", id); !st.ok()) return st;
        // Options are tied to the API only through their form items, so they must go while those
        // rows still exist; once the form items are deleted, the subquery would find nothing and
        // the options would be left behind.
        auto options =
            ot.Find()
                .Where("my_bot_user_own_api_form_item_id IN (SELECT id FROM " +
                           zv::db::QuoteName(ft.name()) + " WHERE my_bot_user_own_api_id = ?)",
                       {id})
                .Delete(s);
        if (!options) return options.error();
        if (auto st = RemoveChildren(s, ft, "my_bot_user_own_api_id", id); !st.ok()) return st;
        if (auto st = AddChildren(s, bt, a.Buttons, &MyBotUserOwnApiButton::MyBotUserOwnApiId, id);
            !st.ok())
            return st;
        if (!a.FormItems) return std::nullopt;
        for (auto f : *a.FormItems) {
            f.MyBotUserOwnApiId = id;
            // The options are taken off before the form item is written, because WriteRow deals
            // with the row's own columns and the options need the id that the write returns.
            auto options = std::move(f.Options);
            f.Options.reset();
            auto written = WriteRow(s, ft, std::move(f), nullptr);
            if (!written) return written.error();
            if (auto st = AddChildren(s, ot, options,
                                      &MyBotUserOwnApiFormItemOption::MyBotUserOwnApiFormItemId,
                                      written.value());
                !st.ok())
                return st;
        }
        return std::nullopt;
    }
    static const zv::db::Table<MyBotUserOwnApi>& Table() { return MyBotUserOwnApiTable(); }
};

template <class T>
T WithoutChildren(T row) {
    // The children are reset rather than emptied, so the row passed to WriteRow carries no lists
    // at all; Writer handles them separately once the id is known.
    row.Buttons.reset();
    if constexpr (std::is_same_v<T, MyBotUserOwnApi>) row.FormItems.reset();
    return row;
}

template <class T>
zv::Status Apply(Session& s, const std::vector<Step<T>>& steps) {
    using W = Writer<T>;
    for (const auto& step : steps) {
        switch (step.action) {
            case Action::Same:
            case Action::Keep:
                break;
            case Action::Add:
            case Action::Change: {
                // For an add, existing is null and WriteRow inserts; for a change it writes over
                // the stored row. The children need the returned id, so they follow.
                auto id = WriteRow(s, W::Table(), WithoutChildren(*step.incoming), step.existing);
                if (!id) return id.error();
                if (auto st = W::Children(s, *step.incoming, id.value()); !st.ok()) return st;
                break;
            }
            case Action::Delete: {
                // A blank row with empty lists stands in for the new content, so Children only
                // removes. This happens before the row itself is deleted, so no child is left
                // pointing at a missing parent.
                T none{};
                none.Buttons.emplace();
                if constexpr (std::is_same_v<T, MyBotUserOwnApi>) none.FormItems.emplace();
                if (auto st = W::Children(s, none, step.existing->Id); !st.ok()) return st;
                auto gone = W::Table().Delete(s, *step.existing);
                if (!gone) return gone.error();
                break;
            }
        }
    }
    return std::nullopt;
}

// The plan of the document over what is stored, or a refusal of a button that would answer
// nothing.
zv::Result<ImportPlan> PlanOver(BotContent& incoming, const BotContent& stored,
                                const ImportOptions& options, Plan& plan) {
    // All three kinds are compared before any button is checked, since a greeting's button may
    // send a command or custom API that the same document adds, or one that is kept.
    plan.messages =
        Compare(incoming.defaultMessages, stored.defaultMessages, options.deleteMissing);
    plan.commands = Compare(incoming.commands, stored.commands, options.deleteMissing);
    plan.apis = Compare(incoming.customApis, stored.customApis, options.deleteMissing);
    const Answerers answerers(plan);
    // The three checks all run, but only the first finding is returned, in the order greetings,
    // commands, custom APIs.
    for (auto dangling : {DanglingButton("default message", plan.messages, answerers),
                          DanglingButton("command", plan.commands, answerers),
                          DanglingButton("custom API", plan.apis, answerers)}) {
        if (dangling) return zv::Error(*dangling);
    }
    ImportPlan out;
    out.DryRun = options.dryRun;
    Note(out, "default_message", plan.messages);
    Note(out, "command", plan.commands);
    Note(out, "custom_api", plan.apis);
    return out;
}

}  // namespace

const zv::json::Fields<PlanItem>& JsonOf(const PlanItem&) {
    using T = PlanItem;
    static const auto fields = zv::json::Fields<T>()
                                   .Field("kind", &T::Kind)
                                   .Field("key", &T::Key)
                                   .Field("action", &T::Action)
                                   .Field("needs_secret", &T::NeedsSecret);
    return fields;
}

const zv::json::Fields<ImportPlan>& JsonOf(const ImportPlan&) {
    using T = ImportPlan;
    static const auto fields = zv::json::Fields<T>()
                                   .Field("dry_run", &T::DryRun)
                                   .Field("applied", &T::Applied)
                                   .Field("added", &T::Added)
                                   .Field("changed", &T::Changed)
                                   .Field("same", &T::Same)
                                   .Field("kept", &T::Kept)
                                   .Field("deleted", &T::Deleted)
                                   .Field("need_secret", &T::NeedSecret)
                                   .List("items", &T::Items);
    return fields;
}

zv::Result<ImportPlan> ImportDocument(zv::db::Database& db, const std::string& text,
                                      const ImportOptions& options, ImportFailure* why) {
    auto blame = [why](ImportFailure kind, zv::Error e) -> zv::Result<ImportPlan> {
        if (why != nullptr) *why = kind;
        return e;
    };
    // Reading comes before any database work, so a malformed document is refused without a session
    // being used.
    auto incoming = ReadDocument(text);
    if (!incoming) return blame(ImportFailure::Refused, incoming.error());
    std::optional<zv::Result<ImportPlan>> outcome;
    // Failed is the default for errors from loading or writing; it becomes Refused only when
    // planning turns the document down. The error alone doesn't tell the two apart.
    ImportFailure kind = ImportFailure::Failed;
    auto run = [&](Session& s) -> zv::Status {
        auto stored = LoadContent(s);
        if (!stored) return stored.error();
        Plan plan;
        // The plan points into incoming and stored, which both outlive it: the first belongs to
        // the enclosing function, the second to this call.
        auto planned = PlanOver(incoming.value(), stored.value(), options, plan);
        if (!planned) {
            kind = ImportFailure::Refused;
            return planned.error();
        }
        if (!options.dryRun) {
            if (auto st = Apply(s, plan.messages); !st.ok()) return st;
            if (auto st = Apply(s, plan.commands); !st.ok()) return st;
            if (auto st = Apply(s, plan.apis); !st.ok()) return st;
            // Set only after all three kinds were applied without error, so a dry run reports
            // false.
            planned.value().Applied = true;
        }
        // The callback can return only a status, so the plan leaves through this captured
        // variable. It is filled on the one path that returns success, which is why it can be
        // dereferenced at the end.
        outcome = std::move(planned);
        return std::nullopt;
    };
    // A dry run reads only; an import reads and writes in one transaction.
    zv::Status done = options.dryRun ? run(db) : db.Transaction(run);
    if (!done.ok()) return blame(kind, done.error());
    if (why != nullptr) *why = ImportFailure::None;
    return std::move(*outcome);
}

}  // namespace botTransfer
