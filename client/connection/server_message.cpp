#include "client/connection/server_message.hpp"

namespace hushmark::client {

namespace {

// The first pass looks only for the tag; every other key, and every array element after the
// first, is skipped here and judged by the variant's own schema afterwards.
const JsonSchema& tag_schema() {
  static const JsonSchema schema =
      JsonSchema::object({required("type", JsonSchema::string())}).or_array_form(true);
  return schema;
}

// A variant's schema: the tag first, so that the array form's first element lines up, then the
// variant's fields in their declared order. No surplus elements, not even for the variants
// that ignore every key: an array that carries more than the type was not meant for us.
JsonSchema variant_schema(std::vector<JsonField> fields) {
  fields.insert(fields.begin(), required("type", JsonSchema::string()));
  return JsonSchema::object(std::move(fields)).or_array_form();
}

const JsonSchema& word_schema() {
  static const JsonSchema schema =
      JsonSchema::object(
          {optional("text", JsonSchema::string()), required("start_sec", JsonSchema::number()),
           required("end_sec", JsonSchema::number()), optional("profane", JsonSchema::boolean())})
          .or_array_form();
  return schema;
}

const JsonSchema& auth_ok_schema() {
  static const JsonSchema schema = variant_schema(
      {optional("tier", JsonSchema::string()), optional("remaining_seconds", JsonSchema::number()),
       optional("progress", JsonSchema::boolean())});
  return schema;
}

const JsonSchema& auth_error_schema() {
  static const JsonSchema schema = variant_schema({optional("code", JsonSchema::string().or_null()),
                                                   optional("message", JsonSchema::string())});
  return schema;
}

const JsonSchema& words_schema() {
  static const JsonSchema schema =
      variant_schema({required("words", JsonSchema::array(word_schema()))});
  return schema;
}

const JsonSchema& quota_warning_schema() {
  static const JsonSchema schema =
      variant_schema({optional("remaining_seconds", JsonSchema::number())});
  return schema;
}

const JsonSchema& progress_schema() {
  static const JsonSchema schema = variant_schema({required("heard_sec", JsonSchema::number())});
  return schema;
}

const JsonSchema& tag_only_schema() {
  static const JsonSchema schema = variant_schema({});
  return schema;
}

Word word_from(const JsonObject& o) {
  return Word{o.string_or("text"), o.number_or("start_sec"), o.number_or("end_sec"),
              o.bool_or("profane")};
}

using Read = std::expected<ServerMessage, JsonError>;

template <class Build>
Read read_as(std::string_view text, const JsonSchema& schema, Build build) {
  auto value = JsonReader::read(text, schema);
  if (!value) return std::unexpected(std::move(value.error()));
  return ServerMessage{build(value->as_object())};
}

}  // namespace

std::expected<ServerMessage, JsonError> ServerMessage::read(std::string_view text) {
  auto tagged = JsonReader::read(text, tag_schema());
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  const std::string type = tagged->as_object().string_or("type");

  if (type == "auth_ok") {
    return read_as(text, auth_ok_schema(), [](const JsonObject& o) {
      return AuthOk{o.string_or("tier"), o.number_or("remaining_seconds"), o.bool_or("progress")};
    });
  }
  if (type == "auth_error") {
    return read_as(text, auth_error_schema(), [](const JsonObject& o) {
      return AuthError{o.optional_string("code"), o.string_or("message")};
    });
  }
  if (type == "words") {
    return read_as(text, words_schema(), [](const JsonObject& o) {
      Words words;
      const auto& elements = *o.array("words");
      words.words.reserve(elements.size());
      for (const auto& element : elements) words.words.push_back(word_from(element.as_object()));
      return words;
    });
  }
  if (type == "quota_warning") {
    return read_as(text, quota_warning_schema(), [](const JsonObject& o) {
      return QuotaWarning{o.number_or("remaining_seconds")};
    });
  }
  if (type == "progress") {
    return read_as(text, progress_schema(),
                   [](const JsonObject& o) { return Progress{o.number_or("heard_sec")}; });
  }
  if (type == "quota_exceeded") {
    return read_as(text, tag_only_schema(), [](const JsonObject&) { return QuotaExceeded{}; });
  }
  return read_as(text, tag_only_schema(), [](const JsonObject&) { return Unknown{}; });
}

}  // namespace hushmark::client
