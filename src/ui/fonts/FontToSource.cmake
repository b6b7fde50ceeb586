# cmake -DFONT=file.otf -DFAMILY=name -DOUTPUT=file.cpp -P FontToSource.cmake
# Writes the C++ source that holds the font's bytes for EmbeddedCjkFont.h.
file(READ "${FONT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){20})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.part"
"// Made by the build from ${FONT}; do not edit.
#include \"EmbeddedCjkFont.h\"

namespace {

alignas(4) const unsigned char FONT_DATA[${size}] = {
    ${bytes}
};

}  // namespace

QByteArray EmbeddedCjkFontData() {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(FONT_DATA), sizeof FONT_DATA);
}

const char* EmbeddedCjkFontFamily() { return \"${FAMILY}\"; }
")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
