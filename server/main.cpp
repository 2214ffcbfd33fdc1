// zovrun2-server: the game's backend on its own.
int main() {
    return 0;
}
