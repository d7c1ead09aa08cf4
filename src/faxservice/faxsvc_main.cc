// Entry point of the fax service; the daemon is being assembled.
#include <cstdio>

int main() {
  std::fprintf(stderr, "faxsvc: not built yet\n");
  return 1;
}
