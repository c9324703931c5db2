#include <cstdio>

int main() {
  std::printf("Quillmere starting...\n");
  std::printf("The window shell is not built yet.\n");
  return 0;
}
