// TEMPORARY stand-in for the display-file viewer.
int main() { return 0; }
