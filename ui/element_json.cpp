/*
 * Serializes an element tree depth first, with every function appending to one string the caller
 * owns. writeJson puts the members in a fixed order, writeObject serves both attributes and
 * bindings, and all names and texts pass through writeJsonString for escaping.
 */
#include "ui/element_json.h"

namespace zelk::ui {
namespace {

// Both maps are sorted by name, so equal elements give identical text whatever order their
// attributes were set in.
template <class Map, class WriteValue>
void writeObject(std::string& out, const Map& map, WriteValue writeValue) {
  out += '{';
  bool first = true;
  for (const auto& [name, value] : map) {
    if (!first) out += ',';
    first = false;
    writeJsonString(out, name);
    out += ':';
    writeValue(value);
  }
  out += '}';
}

}  // namespace

// Copies unescaped stretches in one go; plainFrom marks where the stretch not yet copied begins.
// For a"b the quote at index 1 first flushes a, then writes the escape and sets plainFrom to 2,
// and the final append adds b. Bytes from 0x80 up pass unchanged, so the text must already be
// UTF-8.
void writeJsonString(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  std::size_t plainFrom = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, bytes from 0x80 up would be negative, fall below 0x20 and be escaped
    // as control characters.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, plainFrom, i - plainFrom);
    plainFrom = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xf];
    }
  }
  out.append(text, plainFrom, text.size() - plainFrom);
  out += '"';
}

void writeAttrs(std::string& out, const Element& element) {
  writeObject(out, element.attrs, [&](const AttrValue& value) {
    if (const auto* text = std::get_if<std::string>(&value))
      writeJsonString(out, *text);
    else
      out += std::get<bool>(value) ? "true" : "false";
  });
}

void writeBindings(std::string& out, const Element& element) {
  writeObject(out, element.on, [&](const std::string& handler) { writeJsonString(out, handler); });
}

void writeJson(std::string& out, const Element& element) {
  out += R"({"tag":)";
  // The tag is written even when empty, so each later member can begin with a comma
  // unconditionally.
  writeJsonString(out, element.tag);
  if (!element.attrs.empty()) {
    out += R"(,"attrs":)";
    writeAttrs(out, element);
  }
  // Tests whether a text is set, not whether it has characters: an empty text is still written, as
  // "".
  if (element.text) {
    out += R"(,"text":)";
    writeJsonString(out, *element.text);
  }
  if (!element.children.empty()) {
    out += R"(,"children":[)";
    bool first = true;
    for (const auto& child : element.children) {
      if (!first) out += ',';
      first = false;
      writeJson(out, child);
    }
    out += ']';
  }
  if (!element.on.empty()) {
    out += R"(,"on":)";
    writeBindings(out, element);
  }
  if (element.key) {
    out += R"(,"key":)";
    writeJsonString(out, *element.key);
  }
  out += '}';
}

std::string toJson(const Element& element) {
  std::string out;
  out.reserve(4096);
  writeJson(out, element);
  return out;
}

}  // namespace zelk::ui
