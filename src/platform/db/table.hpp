#pragma once
// A table descriptor: one list of a record's fields, in field order, that drives the schema,
// inserts, saves, selects, preloading of children and JSON writing. A record is a plain struct;
// the descriptor reaches its members through member pointers.
#include <cctype>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/db/database.hpp"
#include "platform/db/migrate.hpp"
#include "platform/db/schema.hpp"
#include "platform/json/fields.hpp"

namespace zv::db {

using Json = nlohmann::ordered_json;

// Conditions and order of one level of children (the same shape as a query's).
struct PreloadSpec {
    std::string where;  // e.g. "status = ?"; empty: no condition
    Args args;
    std::string order;  // raw ORDER BY text, e.g. "weight  DESC"
};

// The preloads of one level and the levels below, by relation key.
struct PreloadNode {
    PreloadSpec spec;
    std::map<std::string, PreloadNode> children;
};

int64_t NowMillis();

// The SQL of a select: columns, conditions, order and limit.
struct SelectParts {
    std::vector<std::string> columns;
    std::string table;
    std::vector<std::string> where;  // joined with AND, each in parentheses when several
    std::string order;
    int64_t limit = -1;
};
std::string BuildSelect(const SelectParts& p);
std::string JoinWhere(const std::vector<std::string>& where);

template <class T>
class Query;

template <class T>
class Table {
  public:
    explicit Table(std::string name) { schema_.table = std::move(name); }

    // A stored column. json: the JSON key; empty means the column name, "-" means hidden.
    template <class M, class B>
    Table& Col(M B::*member, Column column, std::string json = {}) {
        static_assert(std::is_base_of_v<B, T>, "member of another record");
        const bool secret = column.secret;
        Ops ops;
        ops.get = [member, secret](const T& r) {
            Value v = ToValue(static_cast<const B&>(r).*member);
            if (secret) v.markSecret();
            return v;
        };
        ops.set = [member](T& r, Value v) { FromValue(static_cast<B&>(r).*member, std::move(v)); };
        ops.isZero = [member](const T& r) { return static_cast<const B&>(r).*member == M{}; };
        ops.kind = KindOf<M>();
        if (json.empty()) json = column.name;
        ops.json = json;
        if (json != "-") json_.Field(json, member, column.comment);
        schema_.columns.push_back(std::move(column));
        ops_.push_back(std::move(ops));
        return *this;
    }

    // A field that lives in JSON only (display texts).
    template <class M, class B>
    Table& JsonOnly(M B::*member, std::string key) {
        json_.Field(std::move(key), member);
        return *this;
    }

    // Children linked by a column of theirs that holds this record's primary key. Null in JSON
    // until loaded; inserted with their owner.
    template <class C, class B>
    Table& HasMany(std::optional<std::vector<C>> B::*member, std::string key,
                   std::string linkColumn, const Table<C>& (*child)()) {
        static_assert(std::is_base_of_v<B, T>, "member of another record");
        json_.Add(
            key,
            [member, child](const T& r, std::string& out) {
                const auto& list = static_cast<const B&>(r).*member;
                if (!list) {
                    out += "null";
                    return;
                }
                child().JsonForm().Write(*list, out);
            },
            [child] { return zv::json::Shape::ArrayOf(child().JsonForm().Describe()).Nullable(); });
        Relation rel;
        rel.load = [member, linkColumn, child](const Table& self, Session& s,
                                               std::vector<T*>& owners, const PreloadNode& node,
                                               const Loc& loc) -> Status {
            for (T* o : owners) (static_cast<B&>(*o).*member).emplace();
            return self.LoadChildrenOf(
                s, owners, child(), linkColumn, node, loc,
                [member](C c, const std::vector<T*>& to) {
                    for (size_t i = 0; i + 1 < to.size(); ++i)
                        (static_cast<B&>(*to[i]).*member)->push_back(c);
                    (static_cast<B&>(*to.back()).*member)->push_back(std::move(c));
                });
        };
        rel.insertChildren = [member, linkColumn, child](const Table& self, Session& s, T& owner,
                                                         const Loc& loc) -> Status {
            auto& list = static_cast<B&>(owner).*member;
            if (!list) return std::nullopt;
            const Table<C>& ct = child();
            const size_t linkIndex = ct.ColumnIndex(linkColumn);
            for (auto& c : *list) {
                ct.ops_[linkIndex].set(c, Value(self.PrimaryKeyOf(owner)));
                if (auto st = ct.InsertTree(s, c, loc); !st.ok()) return st;
            }
            return std::nullopt;
        };
        rel.hasChildren = [member](const T& r) {
            const auto& list = static_cast<const B&>(r).*member;
            return list && !list->empty();
        };
        relations_.emplace(std::move(key), std::move(rel));
        return *this;
    }

    // One related record linked by a column of its own that holds this record's primary key.
    // Always an object in JSON (zero values until loaded); never inserted with its owner.
    template <class C, class B>
    Table& HasOne(C B::*member, std::string key, std::string linkColumn,
                  const Table<C>& (*child)()) {
        static_assert(std::is_base_of_v<B, T>, "member of another record");
        Nested(member, key, child);
        Relation rel;
        rel.load = [member, linkColumn, child](const Table& self, Session& s,
                                               std::vector<T*>& owners, const PreloadNode& node,
                                               const Loc& loc) -> Status {
            return self.LoadChildrenOf(s, owners, child(), linkColumn, node, loc,
                                       [member](C c, const std::vector<T*>& to) {
                                           for (T* o : to) static_cast<B&>(*o).*member = c;
                                       });
        };
        relations_.emplace(std::move(key), std::move(rel));
        return *this;
    }

    // A record written as a JSON object inside this one, with no column and no loading.
    template <class C, class B>
    Table& Nested(C B::*member, std::string key, const Table<C>& (*child)()) {
        static_assert(std::is_base_of_v<B, T>, "member of another record");
        json_.Add(
            std::move(key),
            [member, child](const T& r, std::string& out) {
                child().JsonForm().Write(static_cast<const B&>(r).*member, out);
            },
            [child] { return child().JsonForm().Describe(); });
        return *this;
    }

    Table& Index(CompositeIndex index) {
        schema_.indexes.push_back(std::move(index));
        return *this;
    }

    const Schema& schema() const { return schema_; }
    const std::string& name() const { return schema_.table; }

    Status Migrate(Session& s, Loc loc = Loc::current()) const {
        return AutoMigrate(s, schema_, loc);
    }

    // ---- JSON ----

    // The record's JSON form: keys in field order, escaped as answers are.
    const zv::json::Fields<T>& JsonForm() const { return json_; }
    void WriteJson(const T& r, std::string& out) const { json_.Write(r, out); }
    void WriteJson(const std::vector<T>& list, std::string& out) const { json_.Write(list, out); }
    template <class R>
    std::string JsonText(const R& recordOrList) const {
        return json_.Text(recordOrList);
    }
    // The same as a document, for callers that change it before answering. The document type
    // is a parameter so that only callers of these include nlohmann/json.hpp.
    template <class J = Json>
    J ToJson(const T& r) const {
        return J::parse(JsonText(r));
    }
    template <class J = Json>
    J ToJson(const std::vector<T>& list) const {
        return J::parse(JsonText(list));
    }

    // Reads a JSON object into the record by its columns' JSON keys, a key matching exactly or
    // else without regard to case; null values and unknown keys leave fields as they are, and
    // so does a null document. The reason of a failure (no object, a value of the wrong type).
    template <class J = Json>
    std::optional<std::string> FromJson(const std::type_identity_t<J>& object, T& r) const {
        if (object.is_null()) return std::nullopt;
        if (!object.is_object()) {
            return std::string("cannot read a JSON ") + object.type_name() + " into " +
                   schema_.table;
        }
        for (const auto& op : ops_) {
            if (op.json == "-") continue;
            const J* v = FindKey(object, op.json);
            if (v == nullptr || v->is_null()) continue;
            std::optional<Value> value = FromJsonValue(op.kind, *v);
            if (!value) {
                return std::string("cannot read a JSON ") + v->type_name() + " into " +
                       schema_.table + "." + op.json;
            }
            op.set(r, std::move(*value));
        }
        return std::nullopt;
    }

    // ---- writes ----

    // Inserts the record and its children (in one transaction when there are children and the
    // session has none open). A zero value takes its column default, a zero primary key is left
    // to AUTO_INCREMENT and the new id is written back, time columns are set.
    Status Insert(Session& s, T& r, Loc loc = Loc::current()) const;

    // Saves every column of the row with this primary key (inserts when the key is 0). Extra
    // conditions may narrow the row.
    Status Save(Session& s, T& r, Loc loc = Loc::current()) const {
        return SaveWhere(s, r, {}, {}, loc);
    }
    Status SaveWhere(Session& s, T& r, const std::string& where, const Args& args,
                     Loc loc = Loc::current()) const;

    // Deletes the row with this record's primary key.
    Result<ExecResult> Delete(Session& s, const T& r, Loc loc = Loc::current()) const;

    Query<T> Find() const;

    // ---- used by queries and relations ----

    size_t ColumnIndex(const std::string& column) const;

    // Reads rows whose columns are the given column indexes; their texts are moved out.
    std::vector<T> Decode(Rows& rows, const std::vector<size_t>& columns) const;

    // Loads the preloads of a level into already read records.
    Status LoadRelations(Session& s, std::vector<T*>& owners,
                         const std::map<std::string, PreloadNode>& preloads, const Loc& loc) const;

    // Loads the rows of a child table linked to the owners by linkColumn and hands each, with
    // the owners it belongs to, to attach.
    template <class C, class Attach>
    Status LoadChildrenOf(Session& s, const std::vector<T*>& owners, const Table<C>& ct,
                          const std::string& linkColumn, const PreloadNode& node, const Loc& loc,
                          Attach attach) const {
        std::unordered_map<int64_t, std::vector<T*>> byId;
        Args ids;
        for (T* o : owners) {
            int64_t id = PrimaryKeyOf(*o);
            auto& slot = byId[id];
            if (slot.empty()) ids.emplace_back(id);
            slot.push_back(o);
        }
        if (ids.empty()) return std::nullopt;
        auto found = ct.LoadLinked(s, linkColumn, ids, node, loc);
        if (!found) return found.error();
        const size_t linkIndex = ct.ColumnIndex(linkColumn);
        for (auto& c : found.value()) {
            auto it = byId.find(ct.ops_[linkIndex].get(c).asInt());
            if (it != byId.end()) attach(std::move(c), it->second);
        }
        return std::nullopt;
    }

    Result<std::vector<T>> LoadLinked(Session& s, const std::string& linkColumn, const Args& ids,
                                      const PreloadNode& node, const Loc& loc) const;

    Status InsertTree(Session& s, T& r, const Loc& loc) const;

    size_t PrimaryKeyIndex() const;
    int64_t PrimaryKeyOf(const T& r) const { return ops_[PrimaryKeyIndex()].get(r).asInt(); }

  private:
    template <class C>
    friend class Table;

    // A column's member type, for reading JSON values into it.
    enum class Kind { Int, Bool, Double, Text };
    struct Ops {
        std::function<Value(const T&)> get;
        std::function<void(T&, Value)> set;
        std::function<bool(const T&)> isZero;
        Kind kind = Kind::Int;
        std::string json;  // the JSON key; "-" when hidden
    };
    struct Relation {
        std::function<Status(const Table&, Session&, std::vector<T*>&, const PreloadNode&,
                             const Loc&)>
            load;
        std::function<Status(const Table&, Session&, T&, const Loc&)> insertChildren;
        std::function<bool(const T&)> hasChildren;
    };

    static Value ToValue(int64_t v) { return Value(v); }
    static Value ToValue(bool v) { return Value(v); }
    static Value ToValue(double v) { return Value(v); }
    static Value ToValue(const std::string& v) { return Value(v); }
    static void FromValue(int64_t& m, const Value& v) { m = v.asInt(); }
    static void FromValue(bool& m, const Value& v) { m = v.asBool(); }
    static void FromValue(double& m, const Value& v) { m = v.asDouble(); }
    static void FromValue(std::string& m, Value v) { m = std::move(v).asText(); }
    template <class M>
    static constexpr Kind KindOf() {
        if constexpr (std::is_same_v<M, bool>)
            return Kind::Bool;
        else if constexpr (std::is_same_v<M, double>)
            return Kind::Double;
        else if constexpr (std::is_same_v<M, std::string>)
            return Kind::Text;
        else
            return Kind::Int;
    }
    // The value of a JSON value of the member's type; none when the type differs.
    template <class J>
    static std::optional<Value> FromJsonValue(Kind kind, const J& v) {
        switch (kind) {
            case Kind::Int:
                if (v.is_number_unsigned() && v.template get<uint64_t>() > uint64_t(INT64_MAX))
                    return std::nullopt;
                if (!v.is_number_integer()) return std::nullopt;
                return Value(v.template get<int64_t>());
            case Kind::Bool:
                if (!v.is_boolean()) return std::nullopt;
                return Value(v.template get<bool>());
            case Kind::Double:
                if (!v.is_number()) return std::nullopt;
                return Value(v.template get<double>());
            case Kind::Text:
                if (!v.is_string()) return std::nullopt;
                return Value(v.template get<std::string>());
        }
        return std::nullopt;
    }
    template <class J>
    static const J* FindKey(const J& object, const std::string& key) {
        auto exact = object.find(key);
        if (exact != object.end()) return &*exact;
        for (auto it = object.begin(); it != object.end(); ++it) {
            const std::string& k = it.key();
            if (k.size() != key.size()) continue;
            bool same = true;
            for (size_t i = 0; same && i < k.size(); ++i) {
                same = std::tolower(static_cast<unsigned char>(k[i])) ==
                       std::tolower(static_cast<unsigned char>(key[i]));
            }
            if (same) return &*it;
        }
        return nullptr;
    }

    Schema schema_;
    std::vector<Ops> ops_;  // aligned with schema_.columns
    zv::json::Fields<T> json_;
    std::map<std::string, Relation> relations_;
};

// A select over one table: conditions with bound values, raw ordering, column choice, limit,
// and preloading of children, one IN (...) query per level.
template <class T>
class Query {
  public:
    explicit Query(const Table<T>& table) : table_(&table) {}

    Query& Where(std::string condition, Args args = {}) {
        where_.push_back(std::move(condition));
        args_.insert(args_.end(), args.begin(), args.end());
        return *this;
    }
    Query& Order(std::string order) {
        if (!order_.empty()) order_ += ",";
        order_ += order;
        return *this;
    }
    Query& Select(std::vector<std::string> columns) {
        select_ = std::move(columns);
        return *this;
    }
    Query& Omit(std::vector<std::string> columns) {
        omit_ = std::move(columns);
        return *this;
    }
    Query& Limit(int64_t n) {
        limit_ = n;
        return *this;
    }
    // path: relation keys joined by dots ("form_items.options"); each level is loaded once.
    Query& Preload(const std::string& path, PreloadSpec spec = {}) {
        PreloadNode* node = nullptr;
        std::map<std::string, PreloadNode>* level = &preloads_;
        size_t start = 0;
        while (true) {
            size_t dot = path.find('.', start);
            std::string key = path.substr(start, dot == std::string::npos ? dot : dot - start);
            node = &(*level)[key];
            if (dot == std::string::npos) break;
            level = &node->children;
            start = dot + 1;
        }
        node->spec = std::move(spec);
        return *this;
    }

    Result<std::vector<T>> All(Session& s, Loc loc = Loc::current()) const {
        return Run(s, order_, limit_, false, loc);
    }

    // The first row by primary key (after any given order); "record not found" when none.
    Result<T> First(Session& s, Loc loc = Loc::current()) const;

    Result<int64_t> Count(Session& s, Loc loc = Loc::current()) const;

    // Deletes the rows that match; refuses to run without a condition.
    Result<ExecResult> Delete(Session& s, Loc loc = Loc::current()) const;

    // Sets the given columns of the rows that match (and the update time, when the table has
    // one); refuses to run without a condition.
    Result<ExecResult> Update(Session& s, const std::vector<std::pair<std::string, Value>>& sets,
                              Loc loc = Loc::current()) const;

    // The SELECT text this query runs (for tests and logs).
    std::string Sql() const { return BuildSelect(Parts(order_, limit_).first); }

  private:
    std::pair<SelectParts, std::vector<size_t>> Parts(const std::string& order,
                                                      int64_t limit) const;

    Result<std::vector<T>> Run(Session& s, const std::string& order, int64_t limit, bool first,
                               const Loc& loc) const;

    const Table<T>* table_;
    std::vector<std::string> where_;
    Args args_;
    std::string order_;
    std::vector<std::string> select_;
    std::vector<std::string> omit_;
    int64_t limit_ = -1;
    std::map<std::string, PreloadNode> preloads_;
};

template <class T>
Query<T> Table<T>::Find() const {
    return Query<T>(*this);
}

template <class T>
Status Table<T>::Insert(Session& s, T& r, Loc loc) const {
    bool children = false;
    for (const auto& [key, rel] : relations_) {
        if (rel.hasChildren && rel.hasChildren(r)) children = true;
    }
    if (children && !s.inTransaction()) {
        return s.Transaction([&](Session& tx) { return InsertTree(tx, r, loc); }, loc);
    }
    return InsertTree(s, r, loc);
}

template <class T>
Status Table<T>::SaveWhere(Session& s, T& r, const std::string& where, const Args& args,
                           Loc loc) const {
    const size_t pk = PrimaryKeyIndex();
    if (ops_[pk].isZero(r)) return Insert(s, r, loc);
    const int64_t now = NowMillis();
    std::string sql = "UPDATE " + QuoteName(schema_.table) + " SET ";
    Args values;
    bool first = true;
    for (size_t i = 0; i < ops_.size(); ++i) {
        const Column& c = schema_.columns[i];
        if (i == pk) continue;
        if (c.autoUpdateTime) ops_[i].set(r, Value(now));
        if (!first) sql += ",";
        first = false;
        sql += QuoteName(c.name) + "=?";
        values.push_back(ops_[i].get(r));
    }
    sql += " WHERE " + QuoteName(schema_.columns[pk].name) + " = ?";
    values.push_back(ops_[pk].get(r));
    if (!where.empty()) {
        sql += " AND (" + where + ")";
        values.insert(values.end(), args.begin(), args.end());
    }
    auto res = s.Exec(sql, values, loc);
    if (!res) return res.error();
    return std::nullopt;
}

template <class T>
Result<ExecResult> Table<T>::Delete(Session& s, const T& r, Loc loc) const {
    const size_t pk = PrimaryKeyIndex();
    return s.Exec("DELETE FROM " + QuoteName(schema_.table) + " WHERE " +
                      QuoteName(schema_.columns[pk].name) + " = ?",
                  {ops_[pk].get(r)}, loc);
}

template <class T>
size_t Table<T>::ColumnIndex(const std::string& column) const {
    for (size_t i = 0; i < schema_.columns.size(); ++i) {
        if (schema_.columns[i].name == column) return i;
    }
    throw std::logic_error("no column " + column + " in " + schema_.table);
}

template <class T>
std::vector<T> Table<T>::Decode(Rows& rows, const std::vector<size_t>& columns) const {
    std::vector<T> out;
    out.reserve(rows.rows.size());
    for (auto& row : rows.rows) {
        T r{};
        for (size_t j = 0; j < columns.size() && j < row.size(); ++j) {
            ops_[columns[j]].set(r, std::move(row[j]));
        }
        out.push_back(std::move(r));
    }
    return out;
}

template <class T>
Status Table<T>::LoadRelations(Session& s, std::vector<T*>& owners,
                               const std::map<std::string, PreloadNode>& preloads,
                               const Loc& loc) const {
    for (const auto& [key, node] : preloads) {
        auto it = relations_.find(key);
        if (it == relations_.end()) {
            throw std::logic_error("no relation " + key + " in " + schema_.table);
        }
        if (auto st = it->second.load(*this, s, owners, node, loc); !st.ok()) return st;
    }
    return std::nullopt;
}

template <class T>
Result<std::vector<T>> Table<T>::LoadLinked(Session& s, const std::string& linkColumn,
                                            const Args& ids, const PreloadNode& node,
                                            const Loc& loc) const {
    SelectParts p;
    std::vector<size_t> all(schema_.columns.size());
    for (size_t i = 0; i < all.size(); ++i) {
        all[i] = i;
        p.columns.push_back(schema_.columns[i].name);
    }
    p.table = schema_.table;
    std::string in = QuoteName(schema_.table) + "." + QuoteName(linkColumn) + " IN (";
    for (size_t i = 0; i < ids.size(); ++i) in += i ? ",?" : "?";
    in += ")";
    Args args = ids;
    p.where.push_back(in);
    if (!node.spec.where.empty()) {
        p.where.push_back(node.spec.where);
        args.insert(args.end(), node.spec.args.begin(), node.spec.args.end());
    }
    p.order = node.spec.order;
    auto rows = s.Query(BuildSelect(p), args, loc);
    if (!rows) return rows.error();
    std::vector<T> found = Decode(rows.value(), all);
    if (!node.children.empty()) {
        std::vector<T*> ptrs;
        for (auto& f : found) ptrs.push_back(&f);
        if (auto st = LoadRelations(s, ptrs, node.children, loc); !st.ok()) return st.error();
    }
    return found;
}

template <class T>
Status Table<T>::InsertTree(Session& s, T& r, const Loc& loc) const {
    const int64_t now = NowMillis();
    const size_t pk = PrimaryKeyIndex();
    std::string cols, marks;
    Args values;
    for (size_t i = 0; i < ops_.size(); ++i) {
        const Column& c = schema_.columns[i];
        const bool zero = ops_[i].isZero(r);
        if (i == pk && zero) continue;
        if (c.autoCreateTime && zero) ops_[i].set(r, Value(now));
        if (c.autoUpdateTime) ops_[i].set(r, Value(now));
        if (c.def && zero && !c.autoCreateTime) ops_[i].set(r, *c.def);
        if (!values.empty()) {
            cols += ",";
            marks += ",";
        }
        cols += QuoteName(c.name);
        marks += "?";
        values.push_back(ops_[i].get(r));
    }
    auto res =
        s.Exec("INSERT INTO " + QuoteName(schema_.table) + " (" + cols + ") VALUES (" + marks + ")",
               values, loc);
    if (!res) return res.error();
    if (ops_[pk].isZero(r)) ops_[pk].set(r, Value(static_cast<int64_t>(res.value().insertId)));
    for (const auto& [key, rel] : relations_) {
        if (!rel.insertChildren) continue;
        if (auto st = rel.insertChildren(*this, s, r, loc); !st.ok()) return st;
    }
    return std::nullopt;
}

template <class T>
size_t Table<T>::PrimaryKeyIndex() const {
    for (size_t i = 0; i < schema_.columns.size(); ++i) {
        if (schema_.columns[i].primaryKey) return i;
    }
    throw std::logic_error("no primary key in " + schema_.table);
}

template <class T>
Result<T> Query<T>::First(Session& s, Loc loc) const {
    std::string order = order_;
    if (!order.empty()) order += ",";
    const auto& pk = table_->schema().columns[table_->PrimaryKeyIndex()].name;
    order += QuoteName(table_->name()) + "." + QuoteName(pk);
    auto r = Run(s, order, 1, true, loc);
    if (!r) return r.error();
    return std::move(r.value().front());
}

template <class T>
Result<int64_t> Query<T>::Count(Session& s, Loc loc) const {
    std::string sql = "SELECT count(*) FROM " + QuoteName(table_->name());
    std::string w = JoinWhere(where_);
    if (!w.empty()) sql += " WHERE " + w;
    auto rows = s.Query(sql, args_, loc);
    if (!rows) return rows.error();
    if (rows.value().rows.empty()) return int64_t{0};
    return rows.value().rows[0][0].asInt();
}

template <class T>
Result<ExecResult> Query<T>::Delete(Session& s, Loc loc) const {
    std::string w = JoinWhere(where_);
    if (w.empty()) return Error("WHERE conditions required");
    return s.Exec("DELETE FROM " + QuoteName(table_->name()) + " WHERE " + w, args_, loc);
}

template <class T>
Result<ExecResult> Query<T>::Update(Session& s,
                                    const std::vector<std::pair<std::string, Value>>& sets,
                                    Loc loc) const {
    std::string w = JoinWhere(where_);
    if (w.empty()) return Error("WHERE conditions required");
    std::string sql = "UPDATE " + QuoteName(table_->name()) + " SET ";
    Args values;
    bool first = true;
    auto add = [&](const std::string& column, Value v) {
        const Column& c = table_->schema().columns[table_->ColumnIndex(column)];
        if (c.secret) v.markSecret();
        if (!first) sql += ",";
        first = false;
        sql += QuoteName(column) + "=?";
        values.push_back(std::move(v));
    };
    for (const auto& [column, v] : sets) add(column, v);
    for (const auto& c : table_->schema().columns) {
        bool named = false;
        for (const auto& [column, v] : sets) named = named || column == c.name;
        if (c.autoUpdateTime && !named) add(c.name, Value(NowMillis()));
    }
    sql += " WHERE " + w;
    values.insert(values.end(), args_.begin(), args_.end());
    return s.Exec(sql, values, loc);
}

template <class T>
std::pair<SelectParts, std::vector<size_t>> Query<T>::Parts(const std::string& order,
                                                            int64_t limit) const {
    SelectParts p;
    std::vector<size_t> idx;
    const auto& cols = table_->schema().columns;
    auto omitted = [&](const std::string& n) {
        for (const auto& o : omit_) {
            if (o == n) return true;
        }
        return false;
    };
    if (!select_.empty()) {
        for (const auto& n : select_) idx.push_back(table_->ColumnIndex(n));
    } else {
        for (size_t i = 0; i < cols.size(); ++i) {
            if (!omitted(cols[i].name)) idx.push_back(i);
        }
    }
    for (size_t i : idx) p.columns.push_back(cols[i].name);
    p.table = table_->name();
    p.where = where_;
    p.order = order;
    p.limit = limit;
    return {std::move(p), std::move(idx)};
}

template <class T>
Result<std::vector<T>> Query<T>::Run(Session& s, const std::string& order, int64_t limit,
                                     bool first, const Loc& loc) const {
    auto [parts, idx] = Parts(order, limit);
    std::string sql = BuildSelect(parts);
    auto rows = first ? s.QueryFirst(sql, args_, loc) : s.Query(sql, args_, loc);
    if (!rows) return rows.error();
    std::vector<T> out = table_->Decode(rows.value(), idx);
    if (!preloads_.empty() && !out.empty()) {
        std::vector<T*> ptrs;
        for (auto& r : out) ptrs.push_back(&r);
        if (auto st = table_->LoadRelations(s, ptrs, preloads_, loc); !st.ok()) return st.error();
    }
    return out;
}

}  // namespace zv::db
