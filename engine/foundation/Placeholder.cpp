// Defines one function that takes no input and returns 1.
int zov_placeholder() { return 1; }
