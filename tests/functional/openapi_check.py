"""Checks answers against docs/openapi.json.

Validates the subset of JSON Schema that zv_openapi_doc writes; a keyword outside it is an error
here, so that the document cannot say more than is checked.
"""

import json
from urllib.parse import urlsplit

KEYWORDS = {"type", "properties", "required", "additionalProperties", "items", "const", "enum",
            "minLength", "not", "anyOf", "oneOf", "$ref", "description", "contentMediaType"}

TYPES = {
    "null": lambda v: v is None,
    "boolean": lambda v: isinstance(v, bool),
    "integer": lambda v: isinstance(v, int) and not isinstance(v, bool),
    "number": lambda v: isinstance(v, (int, float)) and not isinstance(v, bool),
    "string": lambda v: isinstance(v, str),
    "array": lambda v: isinstance(v, list),
    "object": lambda v: isinstance(v, dict),
}


def _same(a, b):
    # JSON true is no 1, nor 1 true.
    if isinstance(a, bool) or isinstance(b, bool):
        return type(a) is type(b) and a == b
    return a == b


def _short(value):
    text = json.dumps(value, ensure_ascii=False)
    return text if len(text) <= 80 else text[:77] + "..."


class Document:
    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            self.doc = json.load(f)
        self.schemas = self.doc["components"]["schemas"]

    def operation(self, method, url):
        path = urlsplit(url).path
        return self.doc["paths"].get(path, {}).get(method.lower())

    def errors(self, schema, value, at="$"):
        """What in value the schema does not allow, as "<where>: <what>" lines."""
        unknown = set(schema) - KEYWORDS
        if unknown:
            raise ValueError(f"{at}: keywords this checker does not know: {sorted(unknown)}")
        if "$ref" in schema:
            name = schema["$ref"].rsplit("/", 1)[-1]
            return self.errors(self.schemas[name], value, at)
        if "type" in schema:
            types = schema["type"] if isinstance(schema["type"], list) else [schema["type"]]
            if not any(TYPES[t](value) for t in types):
                return [f"{at}: {' or '.join(types)} expected, got {_short(value)}"]
        out = []
        if "const" in schema and not _same(value, schema["const"]):
            out.append(f"{at}: {_short(schema['const'])} expected, got {_short(value)}")
        if "enum" in schema and not any(_same(value, e) for e in schema["enum"]):
            out.append(f"{at}: one of {_short(schema['enum'])} expected, got {_short(value)}")
        if "minLength" in schema and isinstance(value, str) and len(value) < schema["minLength"]:
            out.append(f"{at}: at least {schema['minLength']} characters expected")
        if "not" in schema and not self.errors(schema["not"], value, at):
            out.append(f"{at}: {_short(value)} is excluded")
        for word in ("anyOf", "oneOf"):
            if word in schema:
                found = [self.errors(s, value, at) for s in schema[word]]
                passed = sum(1 for e in found if not e)
                if passed == 0:
                    # The nearest alternative tells best what is amiss.
                    nearest = min(found, key=len)
                    out.append(f"{at}: no {word} alternative matches; nearest: "
                               + "; ".join(nearest))
                elif word == "oneOf" and passed > 1:
                    out.append(f"{at}: {passed} oneOf alternatives match")
        if isinstance(value, dict):
            properties = schema.get("properties", {})
            for key in schema.get("required", []):
                if key not in value:
                    out.append(f"{at}: no key {key!r}")
            for key, item in value.items():
                if key in properties:
                    out.extend(self.errors(properties[key], item, f"{at}.{key}"))
                elif schema.get("additionalProperties") is False:
                    out.append(f"{at}: key {key!r} is not described")
        if isinstance(value, list) and "items" in schema:
            for i, item in enumerate(value):
                out.extend(self.errors(schema["items"], item, f"{at}[{i}]"))
        return out

    def schemas_in_use(self):
        """Every schema of the document: the components, and those of the operations'
        parameters, bodies and answers, with all the schemas nested in them."""
        roots = list(self.schemas.values())
        for methods in self.doc["paths"].values():
            for op in methods.values():
                roots += [p["schema"] for p in op.get("parameters", [])]
                for holder in [op.get("requestBody", {})] + list(op["responses"].values()):
                    roots += [c["schema"] for c in holder.get("content", {}).values()]
        while roots:
            schema = roots.pop()
            yield schema
            roots += list(schema.get("properties", {}).values())
            roots += [schema[k] for k in ("items", "not") if k in schema]
            roots += schema.get("anyOf", []) + schema.get("oneOf", [])

    def check_answer(self, method, url, status, content_type, body):
        """None when the route is not described or the answer is no JSON; else the list of
        mismatches (empty when the answer matches)."""
        op = self.operation(method, url)
        media = (content_type or "").split(";")[0].strip().lower()
        if op is None or media != "application/json":
            return None
        responses = op["responses"]
        answer = responses.get(str(status)) or responses.get(f"{str(status)[0]}XX")
        if answer is None:
            return [f"status {status} is not described"]
        content = answer.get("content", {}).get(media)
        if content is None:
            return [f"status {status} is not described as {media}"]
        try:
            value = json.loads(body)
        except ValueError as e:
            return [f"the body is no JSON: {e}"]
        return self.errors(content["schema"], value)
