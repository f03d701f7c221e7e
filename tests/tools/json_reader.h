// Just enough JSON for the tool's output: objects, arrays, strings, integers, true/false/null.
#pragma once

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vellomir::test {

// A parsed value; only the members matching kind are filled, and numbers, integers included, are
// held as double.
struct JsonValue {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  double number = 0;
  bool boolean = false;
  std::string text;
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> fields;

  // Missing keys, and any lookup on a non-object, return one shared Null value, so chained lookups
  // such as v["a"]["b"] stay valid without checks.
  const JsonValue& operator[](const std::string& key) const {
    static const JsonValue missing;
    auto it = fields.find(key);
    return it == fields.end() ? missing : it->second;
  }
};

class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : s_(text) {}
  // False when the text is not one complete JSON value.
  bool Read(JsonValue* out) {
    // Succeeds only when nothing but whitespace follows the first value.
    if (!Value(out)) return false;
    Space();
    return at_ == s_.size();
  }

 private:
  void Space() {
    while (at_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[at_]))) ++at_;
  }
  // Skips whitespace before matching, so callers never skip it themselves.
  bool Eat(char c) {
    Space();
    if (at_ < s_.size() && s_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool Str(std::string* out) {
    if (!Eat('"')) return false;
    while (at_ < s_.size() && s_[at_] != '"') {
      char c = s_[at_++];
      if (c == '\\') {
        if (at_ >= s_.size()) return false;
        c = s_[at_++];
        if (c == 'u') {
          if (at_ + 4 > s_.size()) return false;
          // The four hex digits are narrowed to a single char.
          c = static_cast<char>(std::stoi(s_.substr(at_, 4), nullptr, 16));
          at_ += 4;
        } else if (c == 'n') {
          c = '\n';
        }
      }
      out->push_back(c);
    }
    return Eat('"');
  }
  bool Value(JsonValue* v) {
    Space();
    if (at_ >= s_.size()) return false;
    const char c = s_[at_];
    if (c == '{') {
      ++at_;
      v->kind = JsonValue::Object;
      if (Eat('}')) return true;
      do {
        std::string key;
        if (!Str(&key) || !Eat(':') || !Value(&v->fields[key])) return false;
      } while (Eat(','));
      return Eat('}');
    }
    if (c == '[') {
      ++at_;
      v->kind = JsonValue::Array;
      if (Eat(']')) return true;
      do {
        v->items.emplace_back();
        if (!Value(&v->items.back())) return false;
      } while (Eat(','));
      return Eat(']');
    }
    if (c == '"') {
      v->kind = JsonValue::String;
      return Str(&v->text);
    }
    for (const char* word : {"true", "false", "null"})
      if (s_.compare(at_, std::strlen(word), word) == 0) {
        at_ += std::strlen(word);
        v->kind = word[0] == 'n' ? JsonValue::Null : JsonValue::Bool;
        v->boolean = word[0] == 't';
        return true;
      }
    size_t used = 0;
    try {
      // stod reads the longest number at the cursor and reports its length in used; text that is
      // not a number throws and becomes false.
      v->number = std::stod(s_.substr(at_), &used);
    } catch (...) {
      return false;
    }
    at_ += used;
    v->kind = JsonValue::Number;
    return true;
  }

  // A reference, so the text must outlive the reader.
  const std::string& s_;
  size_t at_ = 0;
};

}  // namespace vellomir::test
