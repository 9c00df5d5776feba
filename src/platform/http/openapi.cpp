/*
 * Turns a list of operations into one OpenAPI document held as ordered JSON. OpenApiDocument
 * converts each operation under its path and method, and OperationJson in turn builds its
 * parameters, bodies, answers and security. One Components object is handed down through all of
 * these calls: SchemaOf files named records in it and puts references in their place, and
 * OperationJson files the security schemes. Its entries pile up while the paths are built, so it
 * may be written out only after the last operation.
 */
#include "platform/http/openapi.hpp"

#include <cctype>
#include <map>

namespace zv::http {
namespace {

using Json = nlohmann::ordered_json;
using json::Shape;

// Collects what the operations share. One instance serves a whole document, since the names Keep
// returns only mean something within the same set of schemas.
class Components {
  public:
    // The name the record is kept under: its own, or the first free one after it.
    std::string Keep(const std::string& name, const Json& schema) {
        // Tries "User", then "User_2", "User_3" and so on. A name already holding an equal schema
        // is reused, so a record met in ten places gives one entry; only a different schema moves
        // on to the next suffix.
        for (int n = 1;; ++n) {
            const std::string candidate = n == 1 ? name : name + "_" + std::to_string(n);
            if (!schemas_.contains(candidate)) {
                schemas_[candidate] = schema;
                return candidate;
            }
            if (schemas_[candidate] == schema) return candidate;
        }
    }
    // Schemes are keyed by their own name, and a later one of the same name replaces the earlier.
    // The "name" inside the JSON is the parameter's, not that key. Empty fields are left out.
    void Keep(const SecurityScheme& s) {
        Json j = {{"type", s.type}};
        if (!s.scheme.empty()) j["scheme"] = s.scheme;
        if (!s.bearerFormat.empty()) j["bearerFormat"] = s.bearerFormat;
        if (!s.in.empty()) j["in"] = s.in;
        if (!s.parameter.empty()) j["name"] = s.parameter;
        if (!s.description.empty()) j["description"] = s.description;
        security_[s.name] = std::move(j);
    }
    Json ToJson() const {
        Json out = Json::object();
        // Ordered JSON keeps insertion order, so the schemas pass through a std::map to come out
        // sorted by name. The suffixes still depend on the order in which the records were met.
        std::map<std::string, Json> byName;
        for (const auto& item : schemas_.items()) byName[item.key()] = item.value();
        Json sorted = Json::object();
        for (auto& [name, schema] : byName) sorted[name] = std::move(schema);
        out["schemas"] = std::move(sorted);
        Json schemes = Json::object();
        for (const auto& [name, scheme] : security_) schemes[name] = scheme;
        out["securitySchemes"] = std::move(schemes);
        return out;
    }

  private:
    Json schemas_ = Json::object();
    std::map<std::string, Json> security_;
};

// Declared ahead because ObjectSchema and SchemaOf call each other for nested shapes.
Json SchemaOf(const Shape& s, Components& components);

// A nullable type is written as a list, such as ["string", "null"], and a plain one as a single
// string.
void SetType(Json& j, const char* type, bool nullable) {
    j["type"] = nullable ? Json::array({type, "null"}) : Json(type);
}

// One of a few values: const for one, enum for several.
template <class V>
void SetValues(Json& j, const std::vector<V>& values) {
    // An empty list adds nothing and leaves the type's values open.
    if (values.size() == 1) {
        j["const"] = values.front();
    } else if (!values.empty()) {
        j["enum"] = values;
    }
}

// Writes the object out in full, whether or not it has a name; choosing between this and a
// reference is left to SchemaOf.
Json ObjectSchema(const Shape& s, Components& components, bool nullable) {
    Json j;
    SetType(j, "object", nullable);
    // Only a named record gets its description here, because SchemaOf returns early for those. For
    // an unnamed one SchemaOf adds it after its switch.
    if (!s.description.empty() && !s.name.empty()) j["description"] = s.description;
    Json properties = Json::object();
    Json required = Json::array();
    for (const auto& p : s.properties) {
        // Files any named record nested in the property, so inner records are kept before the one
        // that holds them.
        properties[p.key] = SchemaOf(p.shape, components);
        if (p.required) required.push_back(p.key);
    }
    j["properties"] = std::move(properties);
    if (!required.empty()) j["required"] = std::move(required);
    // Without this keyword JSON Schema lets other keys through, so it is only written when they
    // are refused.
    if (!s.otherKeys) j["additionalProperties"] = false;
    return j;
}

// Every kind but a named object leaves the switch by break and picks up its description at the
// end.
Json SchemaOf(const Shape& s, Components& components) {
    Json j = Json::object();
    switch (s.kind) {
        case Shape::Kind::Any:
            // The empty schema accepts every value.
            break;
        case Shape::Kind::Null:
            j["type"] = "null";
            break;
        case Shape::Kind::String:
            SetType(j, "string", s.nullable);
            SetValues(j, s.texts);
            // The zero of a string is the empty one, so notZero asks for at least one character.
            if (s.notZero) j["minLength"] = 1;
            break;
        case Shape::Kind::Integer:
        case Shape::Kind::Number:
            SetType(j, s.kind == Shape::Kind::Integer ? "integer" : "number", s.nullable);
            SetValues(j, s.integers);
            // Shuts out zero alone; a minimum would refuse negative numbers too.
            if (s.notZero) j["not"] = {{"const", 0}};
            break;
        case Shape::Kind::Boolean:
            SetType(j, "boolean", s.nullable);
            if (s.notZero) j["const"] = true;
            break;
        case Shape::Kind::File:
            SetType(j, "string", s.nullable);
            j["contentMediaType"] = "application/octet-stream";
            break;
        case Shape::Kind::Array:
            SetType(j, "array", s.nullable);
            // Only the first item shape is used. With none, the elements may be anything.
            j["items"] = s.items.empty() ? Json::object() : SchemaOf(s.items.front(), components);
            break;
        case Shape::Kind::Object:
            if (s.name.empty()) {
                j = ObjectSchema(s, components, s.nullable);
                break;
            }
            {
                // The record is kept as not nullable even when this use allows null, so that both
                // kinds of use share one component. Its description is part of the kept schema, so
                // records that differ only in that still get separate names.
                Json ref = {
                    {"$ref", "#/components/schemas/" +
                                 components.Keep(s.name, ObjectSchema(s, components, false))}};
                if (!s.nullable) return ref;
                // Null is allowed beside the reference, leaving the shared component as it is.
                return {{"oneOf", Json::array({ref, {{"type", "null"}}})}};
            }
    }
    if (!s.description.empty()) j["description"] = s.description;
    return j;
}

// "/zv/api/admin/my_bot/add_my_bot_command" → "Add my bot command".
std::string SummaryOf(const std::string& path) {
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is taken. A
    // path ending in a slash gives an empty summary.
    std::string last = path.substr(path.rfind('/') + 1);
    for (char& ch : last) {
        if (ch == '_') ch = ' ';
    }
    if (!last.empty())
        last[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(last[0])));
    return last;
}

// "post" and the path's segments: "post_zv_api_admin_admin_logout".
std::string OperationId(const Operation& op) {
    // Each character that is no letter or digit becomes its own underscore, without merging: GET
    // "/users/{id}" gives "get_users__id_".
    std::string id;
    for (char ch : op.method) id += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (char ch : op.path) id += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return id;
}

Json Responses(const Operation& op, Components& components) {
    // Answers of one status and one content type are alternatives.
    std::map<std::string, std::vector<const Answer*>> byStatus;
    // The pointers lead into op.answers, which outlives this map. The map also sorts the statuses.
    for (const auto& a : op.answers) byStatus[a.status].push_back(&a);
    Json out = Json::object();
    for (const auto& [status, answers] : byStatus) {
        std::string description;
        std::map<std::string, std::vector<Json>> byType;
        for (const Answer* a : answers) {
            // Two answers of one status, "Done" and "Queued", are described as "Done Or: Queued",
            // even when their content types differ.
            description += (description.empty() ? "" : " Or: ") + a->description;
            byType[a->contentType].push_back(SchemaOf(a->shape, components));
        }
        Json content = Json::object();
        for (auto& [type, schemas] : byType) {
            // A lone schema stands by itself. Several go under anyOf, where a body that fits more
            // than one is still valid; oneOf would refuse it.
            Json schema = schemas.size() == 1 ? schemas.front() : Json{{"anyOf", schemas}};
            content[type] = {{"schema", std::move(schema)}};
        }
        out[status] = {{"description", description}, {"content", std::move(content)}};
    }
    return out;
}

Json OperationJson(const Operation& op, Components& components) {
    Json j = Json::object();
    if (!op.tag.empty()) j["tags"] = {op.tag};
    j["summary"] = op.summary.empty() ? SummaryOf(op.path) : op.summary;
    if (!op.description.empty()) j["description"] = op.description;
    j["operationId"] = OperationId(op);
    if (!op.parameters.empty()) {
        Json parameters = Json::array();
        for (const auto& p : op.parameters) {
            parameters.push_back({{"name", p.name},
                                  {"in", p.in},
                                  {"required", p.required},
                                  {"schema", SchemaOf(p.shape, components)}});
        }
        j["parameters"] = std::move(parameters);
    }
    if (!op.bodies.empty()) {
        Json content = Json::object();
        bool required = false;
        for (const auto& b : op.bodies) {
            // The body counts as required once any top-level property of any listed body is
            // required.
            for (const auto& p : b.shape.properties) required = required || p.required;
            // Built once per body and copied under each of its content types.
            const Json schema = SchemaOf(b.shape, components);
            for (const auto& type : b.contentTypes) content[type] = {{"schema", schema}};
        }
        j["requestBody"] = {{"required", required}, {"content", std::move(content)}};
    }
    j["responses"] = Responses(op, components);
    // An empty list says outright that the route asks no proof.
    {
        Json security = Json::array();
        // The outer list holds alternatives and each inner list the schemes needed together: {{A,
        // B}, {C}} becomes [{"A": [], "B": []}, {"C": []}].
        for (const auto& alternative : op.security) {
            Json all = Json::object();
            for (const auto& scheme : alternative) {
                // Filing the scheme where it is used makes sure that each name listed here has its
                // definition in the components.
                components.Keep(scheme);
                all[scheme.name] = Json::array();
            }
            security.push_back(std::move(all));
        }
        j["security"] = std::move(security);
    }
    return j;
}

std::string Lower(std::string text) {
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

}  // namespace

Json OpenApiDocument(const ApiInfo& info, const std::vector<Operation>& operations) {
    Components components;
    Json paths = Json::object();
    for (const auto& op : operations) {
        // OpenAPI writes method keys in lower case. Operations on one path with different methods
        // share its path item; a repeated path and method keeps the last.
        paths[op.path][Lower(op.method)] = OperationJson(op, components);
    }
    Json doc = Json::object();
    doc["openapi"] = "3.1.0";
    doc["info"] = {{"title", info.title}, {"version", info.version}};
    if (!info.description.empty()) doc["info"]["description"] = info.description;
    Json servers = Json::array();
    for (const auto& [url, description] : info.servers) {
        servers.push_back({{"url", url}, {"description", description}});
    }
    doc["servers"] = std::move(servers);
    Json tags = Json::array();
    for (const auto& [name, description] : info.tags) {
        tags.push_back({{"name", name}, {"description", description}});
    }
    doc["tags"] = std::move(tags);
    doc["paths"] = std::move(paths);
    doc["components"] = components.ToJson();
    return doc;
}

}  // namespace zv::http
