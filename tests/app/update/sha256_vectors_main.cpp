// ZalvoSha256 without Qt: the FIPS 180-4 examples and the padding-boundary lengths on every path
// the CPU offers, whole, byte by byte and in uneven pieces. Built for other architectures too
// (the aarch64 build runs under an emulator) so that their native paths are checked.
#include "services/zalvo_sha256.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Vector {
    std::string message;
    const char *digest;
};

std::string digest(ZalvoSha256::Impl impl, const std::string &m, std::size_t piece) {
    ZalvoSha256 h(impl);
    if (piece == 0)
        h.add(m);
    for (std::size_t at = 0; piece && at < m.size(); at += piece)
        h.add(m.data() + at, std::min(piece, m.size() - at));
    return h.closeHex();
}

} // namespace

int main() {
    const std::vector<Vector> vectors{
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
        {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    std::vector<ZalvoSha256::Impl> impls{ZalvoSha256::Impl::portable};
    if (ZalvoSha256::nativeAvailable())
        impls.push_back(ZalvoSha256::Impl::native);
    std::printf("native path: %s\n",
                ZalvoSha256::nativeAvailable() ? ZalvoSha256::nativeName() : "none");

    int passed = 0, failed = 0;
    for (ZalvoSha256::Impl impl : impls) {
        for (const Vector &v : vectors) {
            for (std::size_t piece : {std::size_t(0), std::size_t(1), std::size_t(37)}) {
                const std::string got = digest(impl, v.message, piece);
                if (got == v.digest) {
                    ++passed;
                } else {
                    ++failed;
                    std::printf("FAIL %s length %zu piece %zu: %s\n", ZalvoSha256(impl).implName(),
                                v.message.size(), piece, got.c_str());
                }
            }
        }
    }
    // When the environment says the native path must be there, its absence is a failure.
    if (const char *want = std::getenv("QV_EXPECT_NATIVE");
        want && *want && std::strcmp(ZalvoSha256::nativeName(), want) != 0) {
        ++failed;
        std::printf("FAIL expected native path %s\n", want);
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
