// Field readers shared by the installer's records: a list or a map stored in
// a member, read only when the key is present (absent keeps the default).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/json/json.h"

namespace velmora::forge_install {

template <class T, class V>
typename json::Record<T>::FieldReader list_of(std::vector<V> T::*member, json::Reader<V> item) {
  return [member, item](const json::Node& value, T& record) {
    return json::Record<T>::assign(json::read_list<V>(value, item), record.*member);
  };
}

template <class T, class V>
typename json::Record<T>::FieldReader map_of(std::map<std::string, V> T::*member, json::Reader<V> item) {
  return [member, item](const json::Node& value, T& record) {
    return json::Record<T>::assign(json::read_map<V>(value, item), record.*member);
  };
}

inline json::Result<std::vector<std::string>> read_texts(const json::Node& node) {
  return json::read_list<std::string>(node, json::read_string);
}

}  // namespace velmora::forge_install
