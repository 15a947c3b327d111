# Writes INPUT as a C++ byte array behind `std::string_view SYMBOL()` to OUTPUT.
# The bytes are followed by a NUL that the view leaves out, so a text file's
# data() can go straight to a C function taking a string.
file(READ ${INPUT} content HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${content}")
file(WRITE ${OUTPUT} "#include <string_view>\n"
  "namespace qualmor {\n"
  "namespace { constexpr char kBytes[] = {${bytes}'\\0'}; }\n"
  "std::string_view ${SYMBOL}() { return {kBytes, sizeof kBytes - 1}; }\n"
  "}  // namespace qualmor\n")
