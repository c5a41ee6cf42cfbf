
namespace pellux {
// Keeps the tool library non-empty while its parts arrive.

}  // namespace pellux
