// kestrin: patent geography map layers from a geocoder list and xBase tables.
int main() { return 0; }
