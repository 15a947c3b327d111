# Writes INPUT as a C++ byte array behind `std::string_view SYMBOL()` to OUTPUT.
file(READ ${INPUT} content HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${content}")
file(WRITE ${OUTPUT} "#include <string_view>\n"
  "namespace qualmor {\n"
  "namespace { constexpr char kBytes[] = {${bytes}}; }\n"
  "std::string_view ${SYMBOL}() { return {kBytes, sizeof kBytes}; }\n"
  "}  // namespace qualmor\n")
