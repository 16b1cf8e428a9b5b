// The other half (see first.cpp).
namespace {

int twice(int n) {
    return n + n;
}

} // namespace

int second(int n) {
    return twice(n);
}
