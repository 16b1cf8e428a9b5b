// Half of a library whose two sources each define a file-local helper of the
// same name: fine apart, a redefinition in one batch.
namespace {

int twice(int n) {
    return 2 * n;
}

} // namespace

int first(int n) {
    return twice(n);
}
