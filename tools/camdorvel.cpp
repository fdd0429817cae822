#include <cstdio>
int main() {
    std::fputs("camdorvel: not built yet\n", stderr);
    return 2;
}
