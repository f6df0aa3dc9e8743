#include "ui/element_json.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

namespace zelk::ui {

boost::json::value toJsonValue(const Element& element) {
  boost::json::object node;
  node["tag"] = element.tag;
  if (!element.attrs.empty()) {
    boost::json::object attrs;
    for (const auto& [name, value] : element.attrs) {
      if (const auto* text = std::get_if<std::string>(&value)) {
        attrs[name] = *text;
      } else {
        attrs[name] = std::get<bool>(value);
      }
    }
    node["attrs"] = std::move(attrs);
  }
  if (element.text) node["text"] = *element.text;
  if (!element.children.empty()) {
    boost::json::array children;
    children.reserve(element.children.size());
    for (const auto& child : element.children) children.push_back(toJsonValue(child));
    node["children"] = std::move(children);
  }
  if (!element.on.empty()) {
    boost::json::object on;
    for (const auto& [event, handler] : element.on) on[event] = handler;
    node["on"] = std::move(on);
  }
  if (element.key) node["key"] = *element.key;
  return node;
}

std::string toJson(const Element& element) {
  return boost::json::serialize(toJsonValue(element));
}

}  // namespace zelk::ui
