# SPDX-License-Identifier: MIT
# Writes a C++ source that carries files as named resources and defines
# formkit::LookupResource over them. Run in script mode:
#   cmake -DOUTPUT=out.cpp -DRESOURCES="NAME=path|NAME=path" -P EmbedResources.cmake
string(REPLACE "|" ";" RESOURCES "${RESOURCES}")
set(body "")
set(table "")
set(index 0)
foreach(entry IN LISTS RESOURCES)
    string(FIND "${entry}" "=" eq)
    string(SUBSTRING "${entry}" 0 ${eq} name)
    math(EXPR start "${eq} + 1")
    string(SUBSTRING "${entry}" ${start} -1 path)
    file(READ "${path}" hex HEX)
    string(LENGTH "${hex}" hexLength)
    math(EXPR size "${hexLength} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
    string(APPEND body "const std::uint8_t kData${index}[] = {\n    ${bytes}0};\n\n")
    string(APPEND table "    {\"${name}\", kData${index}, ${size}},\n")
    math(EXPR index "${index} + 1")
endforeach()

file(WRITE "${OUTPUT}.tmp" "// Generated from the build's resource list; do not edit.
#include \"formkit/resources.h\"

namespace formkit {

namespace {

${body}struct Entry {
    std::string_view name;
    const std::uint8_t* data;
    std::size_t size;
};

const Entry kResources[] = {
${table}};

}  // namespace

std::optional<std::span<const std::uint8_t>> LookupResource(std::string_view name)
{
    for (const Entry& e : kResources)
        if (e.name == name)
            return std::span<const std::uint8_t>(e.data, e.size);
    return std::nullopt;
}

}  // namespace formkit
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
