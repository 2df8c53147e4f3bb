# Writes IN's bytes as a C++ array into OUT (run with cmake -P).
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" n)
math(EXPR size "${n} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
file(WRITE ${OUT} "#include <cstddef>\nextern const unsigned char quillmere_wordmark_png[] = {${body}};\nextern const std::size_t quillmere_wordmark_png_size = ${size};\n")
