// The version an integrator reads off an installed plug-in, stripped or not
// (`strings libvesk-connection.so | grep '^libvesk-connection '`). Nothing
// refers to it, so it is kept by hand; it stays a local symbol, not an
// export.
namespace {
[[gnu::used]] const char kVersion[] = "libvesk-connection " VESK_VERSION;
}  // namespace
