#pragma once
// The bytes a listing is kept in outside memory: values and arrays one after another,
// each array starting at a multiple of eight bytes from the start, so that an image
// mapped from a file can be read in place. ImageWriter builds one in memory;
// ImageReader reads one back, every part checked against the end. Neither knows what
// the parts mean: LibraryCollection::write_to and read_from lay out the listing, the
// snapshot file (listing_snapshot.h) puts its own header before it and a sum after it.
// Plain values, for one thread at a time; nothing here throws but std::bad_alloc.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

class ImageWriter {
public:
    void bytes(const void* data, std::size_t size) { out_.append(static_cast<const char*>(data), size); }
    template <class T>
    void value(T v)
    {
        bytes(&v, sizeof v);
    }
    // `count` elements, after zeros up to the next multiple of eight.
    template <class T>
    void array(const T* data, std::size_t count)
    {
        align();
        bytes(data, count * sizeof(T));
    }
    // Zeros up to the next multiple of eight.
    void align() { out_.resize((out_.size() + 7) & ~std::size_t{7}, '\0'); }
    std::string& image() { return out_; }

private:
    std::string out_;
};

class ImageReader {
public:
    ImageReader(const char* data, std::size_t size) : at_(data), begin_(data), end_(data + size) {}
    // Copies `size` bytes out; false, and nothing read, past the end.
    bool bytes(void* out, std::size_t size)
    {
        if (static_cast<std::size_t>(end_ - at_) < size)
            return false;
        std::memcpy(out, at_, size);
        at_ += size;
        return true;
    }
    template <class T>
    bool value(T& v)
    {
        return bytes(&v, sizeof v);
    }
    // `count` elements of an array, aligned as ImageWriter wrote them, in place;
    // nullptr past the end.
    template <class T>
    const T* array(std::uint64_t count)
    {
        const std::size_t start = (static_cast<std::size_t>(at_ - begin_) + 7) & ~std::size_t{7};
        const auto size = static_cast<std::size_t>(end_ - begin_);
        if (start > size || count > (size - start) / sizeof(T))
            return nullptr;
        at_ = begin_ + start;
        const T* out = reinterpret_cast<const T*>(at_);
        at_ += count * sizeof(T);
        return out;
    }
    // Whether the image ends here (after its padding).
    bool at_end() const
    {
        return ((static_cast<std::size_t>(at_ - begin_) + 7) & ~std::size_t{7}) ==
               static_cast<std::size_t>(end_ - begin_);
    }

private:
    const char* at_;
    const char* begin_;
    const char* end_;
};
