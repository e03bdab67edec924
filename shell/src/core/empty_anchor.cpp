// Keeps each shell library non-empty while its directory is still growing.
namespace shell::detail {
void library_anchor() {}
}  // namespace shell::detail
