// SPDX-License-Identifier: MIT
// A checked stand-in for a DOS far pointer into a fixed memory area (the text
// page, the graphics frame buffer, the character patterns). Reads outside the
// area give 0 and writes outside it are dropped, so a stray offset can never
// reach other memory. A write can mark a flag, so that the owner of the
// area knows it changed.
#pragma once

#include <cstddef>
#include <cstdint>

class far_ptr {
public:
    class ref {
    public:
        ref(const far_ptr* p, long i) : p_(p), i_(i) {}
        operator std::uint8_t() const { return p_->get(i_); }
        ref& operator=(std::uint8_t v) {
            p_->set(i_, v);
            return *this;
        }
        // A cell copied onto itself is rewritten with its own value: no special case.
        ref& operator=(const ref& o) {  // NOLINT(bugprone-unhandled-self-assignment)
            p_->set(i_, static_cast<std::uint8_t>(o));
            return *this;
        }

    private:
        const far_ptr* p_;
        long i_;
    };

    far_ptr(std::uint8_t* base, std::size_t size, long offset = 0, bool* written = nullptr)
        : base_(base), size_(size), off_(offset), written_(written) {}

    ref operator[](long i) const { return ref(this, off_ + i); }
    ref operator*() const { return ref(this, off_); }
    far_ptr operator+(long d) const {
        far_ptr r = *this;
        r.off_ += d;
        return r;
    }
    far_ptr operator-(long d) const {
        far_ptr r = *this;
        r.off_ -= d;
        return r;
    }

    std::uint8_t get(long i) const { return (i >= 0 && static_cast<std::size_t>(i) < size_) ? base_[i] : 0; }
    void set(long i, std::uint8_t v) const {
        if (i >= 0 && static_cast<std::size_t>(i) < size_ && !read_only_) {
            base_[i] = v;
            if (written_) *written_ = true;
        }
    }
    far_ptr& read_only() {
        read_only_ = true;
        return *this;
    }
    std::size_t size() const { return size_; }
    long offset() const { return off_; }

private:
    std::uint8_t* base_;
    std::size_t size_;
    long off_;
    bool* written_;
    bool read_only_ = false;
};
