// Object that carries the shared precompiled header for executables.
int main() { return 0; }
