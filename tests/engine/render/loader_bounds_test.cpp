// Mesh and image files whose sizes, counts and offsets are hostile: refused with a reason, never
// read past their data or allocated by what they claim.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/render/mesh.h"
#include "engine/render/texture.h"

namespace wm {
namespace {

namespace fs = std::filesystem;

// One triangle: positions at bytes 0-35 of an 80-byte buffer, normals at 36-71, indices at 72-77.
const char* kTriangle =
    R"({"asset": {"version": "2.0"}, "buffers": [{"byteLength": 80, "uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAABAAACAPwAAAAAAAABAAAAAAAAAgD8AAABAAAAAAAAAAAAAAIA/AAAAAAAAAAAAAIA/AAAAAAAAAAAAAIA/AAABAAIAAAA="}], "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 36}, {"buffer": 0, "byteOffset": 72, "byteLength": 6}], "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"}, {"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC3"}, {"bufferView": 2, "componentType": 5123, "count": 3, "type": "SCALAR"}], "meshes": [{"name": "Tri", "primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1}, "indices": 2}]}]})";

class HostileFiles : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() /
                   ("wm_hostile_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    std::string Write(const std::string& name, const std::string& bytes) {
        fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
};

TEST_F(HostileFiles, GltfAccessorsThatWrapPastTheirBufferOrHoldFloatIndicesAreRefused) {
    struct Case {
        const char* what;
        const char* pointer;  // into the triangle's JSON
        uint64_t value;
        const char* says;
    } cases[] = {
        // 12 * 2^62 is 0 modulo 2^64: the end of the last element would wrap to byte 12.
        {"count whose span wraps", "/accessors/0/count", (uint64_t(1) << 62) + 1,
         "reaches past its buffer"},
        // Offset plus the span wraps to byte 28.
        {"offset that wraps", "/accessors/0/byteOffset", ~uint64_t(0) - 7,
         "reaches past its buffer"},
        {"view offset that wraps", "/bufferViews/1/byteOffset", ~uint64_t(0) - 35,
         "reaches past its buffer"},
        {"count one past the end", "/accessors/1/count", 4, "reaches past its buffer"},
        // Read as floats, the index bytes are tiny numbers; a huge one would not fit an index.
        {"float indices", "/accessors/2/componentType", 5126, "index accessor of floats"},
    };
    for (const Case& c : cases) {
        nlohmann::json doc = nlohmann::json::parse(kTriangle);
        doc[nlohmann::json::json_pointer(c.pointer)] = c.value;
        std::string error;
        EXPECT_FALSE(Mesh::LoadGltf(Write("mesh.gltf", doc.dump()), error)) << c.what;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
    }
    std::string error;
    auto mesh = Mesh::LoadGltf(Write("mesh.gltf", kTriangle), error);
    ASSERT_TRUE(mesh) << error;
    EXPECT_EQ(mesh->vertices.size(), 3u);
}

std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s.push_back(char(b));
    return s;
}

std::string Le32(uint32_t v) {
    return Bytes({int(v & 255), int(v >> 8 & 255), int(v >> 16 & 255), int(v >> 24)});
}

std::string Be32(uint32_t v) {
    return Bytes({int(v >> 24), int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255)});
}

// A 24-bit BMP of `width` x `height` whose pixel rows hold 16 bytes.
std::string Bmp(uint32_t width, uint32_t height) {
    std::string info = Le32(40) + Le32(width) + Le32(height) + Bytes({1, 0, 24, 0}) + Le32(0) +
                       Le32(16) + Le32(2835) + Le32(2835) + Le32(0) + Le32(0);
    return "BM" + Le32(14 + 40 + 16) + Le32(0) + Le32(54) + info + std::string(16, '\x7f');
}

// The signature and header of a PNG; stb reads the size from the header before any pixel.
std::string PngHeader(uint32_t width, uint32_t height) {
    return Bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}) + Be32(13) + "IHDR" + Be32(width) +
           Be32(height) + Bytes({8, 6, 0, 0, 0}) + Be32(0);
}

TEST_F(HostileFiles, ImagesOfNoPixelsOrOfHugeSidesAreRefusedBeforeDecoding) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"no rows", Bmp(131074, 0), "131074 x 0 pixels"},
        {"no columns", Bmp(0, 2), "0 x 2 pixels"},
        {"a side past the limit", Bmp(8193, 1), "8193 x 1 pixels"},
        {"a PNG claiming 324 MB", PngHeader(9000, 9000), "9000 x 9000 pixels"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Texture::Load(Write("image.bmp", c.bytes), error)) << c.what;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
    }
    std::string error;
    auto t = Texture::Load(Write("image.bmp", Bmp(2, 2)), error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(t->width, 2);
    EXPECT_EQ(t->pixels.size(), 16u);
}

}  // namespace
}  // namespace wm
