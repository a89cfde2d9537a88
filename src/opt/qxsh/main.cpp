// Process entry of qxsh.
#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
  if (argc > 1 && strcmp(argv[1], "-v") == 0) {
    printf("1.0.2.0\n");
    return 0;
  }
  return 0;
}
