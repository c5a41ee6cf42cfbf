#pragma once
// Numbers written as the builder shows and reads them: "0,3,9".
#include <string>

namespace pellux {

inline void AppendToNumberList(std::string& list, unsigned long long number) {
  if (!list.empty()) list += ',';
  list += std::to_string(number);
}

template <class Numbers>
std::string NumberList(const Numbers& numbers) {
  std::string list;
  for (auto number : numbers) AppendToNumberList(list, number);
  return list;
}

}  // namespace pellux
