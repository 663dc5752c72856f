#pragma once
// The programs the end-to-end tests run: those named by QUORVEX_BIN and
// QUORVEX_SHOW_BIN when they are set, so that the tests run against an
// installed or packaged build, else the ones built with the tests. Without
// QUORVEX_SHOW_BIN, a QUORVEX_BIN brings the quorvex-show in its folder, as
// an installation holds the two side by side. A path given must be
// absolute and name an executable file, or the tests stop at once: a wrong
// path would only make every test fail for a reason none of them says.

namespace quorvex::test {

const char* QuorvexBinary();
const char* QuorvexShowBinary();

}  // namespace quorvex::test

#define QUORVEX_BINARY (::quorvex::test::QuorvexBinary())
#define QUORVEX_SHOW_BINARY (::quorvex::test::QuorvexShowBinary())
