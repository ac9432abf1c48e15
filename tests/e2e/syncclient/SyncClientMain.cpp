// tarnwick-syncclient: one installation of the agent's synchronisation, run from a shell.

#include <cstdio>

int main() {
  std::fprintf(stderr, "tarnwick-syncclient: not ready\n");
  return 2;
}
