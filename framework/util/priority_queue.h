#pragma once
// Fixed-capacity binary heap ordered by a comparer or by the element type's own ordering.

#include <algorithm>
#include <concepts>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace Drumo {

namespace detail {

// Overfilling or reading an empty queue would write or read outside the heap, so these are
// stopped in every build, not only where asserts are on.
[[noreturn]] inline void PriorityQueueFail(const char* message) {
    std::fprintf(stderr, "PriorityQueue: %s\n", message);
    std::abort();
}

}  // namespace detail

template <class T>
class PriorityQueue {
public:
    /// Negative when x goes first, zero when x and y are of equal priority.
    using Comparer = std::function<int(const T& x, const T& y)>;

    class Enumerator;

    /// Allocates room for maxSize elements once; Push never allocates. An empty comparer falls
    /// back to the element type's natural order.
    PriorityQueue(int maxSize, Comparer comparer)
        : _comparer(std::move(comparer)), _type(0), _maxSize(maxSize) {
        if constexpr (!std::totally_ordered<T>) {
            if (!_comparer) detail::PriorityQueueFail("an unordered element type needs a comparer");
        }
        Reserve();
    }

    /// Natural order of T when type is 0, the reverse of it otherwise.
    explicit PriorityQueue(int maxSize, int type = 0) requires std::totally_ordered<T>
        : _type(type), _maxSize(maxSize) {
        Reserve();
    }

    PriorityQueue(const PriorityQueue& other)
        : _comparer(other._comparer), _type(other._type), _maxSize(other._maxSize) {
        Reserve();
        _heap.assign(other._heap.begin(), other._heap.end());
    }
    PriorityQueue& operator=(const PriorityQueue& other) {
        if (this != &other) *this = PriorityQueue(other);
        return *this;
    }
    PriorityQueue(PriorityQueue&&) = default;
    PriorityQueue& operator=(PriorityQueue&&) = default;
    ~PriorityQueue() = default;

    int Compare(const T& x, const T& y) const {
        if (_comparer) return _comparer(x, y);
        if constexpr (std::totally_ordered<T>) {
            return _type == 0 ? NaturalCompare(x, y) : NaturalCompare(y, x);
        } else {
            detail::PriorityQueueFail("no comparer");
        }
    }

    /// Stops the program when the queue already holds Capacity() elements.
    void Push(T x) {
        if (Count() >= _maxSize) detail::PriorityQueueFail("Push on a full queue");
        _heap.push_back(std::move(x));
        SiftUp(_heap.size() - 1);
    }

    /// Stops the program when the queue is empty.
    T Pop() {
        if (_heap.empty()) detail::PriorityQueueFail("Pop on an empty queue");
        T front = std::move(_heap.front());
        T last = std::move(_heap.back());
        _heap.pop_back();
        if (!_heap.empty()) SiftDown(std::move(last));
        return front;
    }

    /// Stops the program when the queue is empty.
    const T& Peek() const {
        if (_heap.empty()) detail::PriorityQueueFail("Peek on an empty queue");
        return _heap.front();
    }

    int Count() const { return static_cast<int>(_heap.size()); }
    int Capacity() const { return _maxSize; }

    /// Linear scan using T's equality, not the comparer.
    bool Contains(const T& x) const requires std::equality_comparable<T> {
        return std::find(_heap.begin(), _heap.end(), x) != _heap.end();
    }

    void Clear() { _heap.clear(); }

    /// Copies the queue's elements and hands them out in priority order, one pop of the copy per
    /// step; the queue itself is never changed, so stopping early loses nothing.
    Enumerator GetEnumerator() const { return Enumerator(*this); }

    /// The elements in priority order; costs a copy and Count() pops.
    std::vector<T> ToArray() const {
        std::vector<T> result;
        result.reserve(_heap.size());
        for (const T& x : GetEnumerator()) result.push_back(x);
        return result;
    }

    class Enumerator {
    public:
        /// Advances to the next element; false once every element has been handed out.
        bool MoveNext() {
            if (_rest.Count() == 0) {
                _current.reset();
                return false;
            }
            _current = _rest.Pop();
            return true;
        }
        /// Valid after MoveNext returned true.
        const T& Current() const { return *_current; }

        class Iterator {
        public:
            using value_type = T;
            using difference_type = std::ptrdiff_t;

            Iterator() = default;
            const T& operator*() const { return _owner->Current(); }
            Iterator& operator++() {
                _owner->MoveNext();
                return *this;
            }
            void operator++(int) { ++*this; }
            bool operator==(std::default_sentinel_t) const { return !_owner->_current; }

        private:
            friend class Enumerator;
            explicit Iterator(Enumerator* owner) : _owner(owner) {}
            Enumerator* _owner = nullptr;
        };

        Iterator begin() {
            MoveNext();
            return Iterator(this);
        }
        std::default_sentinel_t end() const { return {}; }

    private:
        friend class PriorityQueue;
        explicit Enumerator(const PriorityQueue& queue) : _rest(SnapshotTag{}, queue) {}

        PriorityQueue _rest;
        std::optional<T> _current;
    };

private:
    struct SnapshotTag {};

    // Holds exactly the occupied slots: a snapshot is only ever popped.
    PriorityQueue(SnapshotTag, const PriorityQueue& other)
        : _comparer(other._comparer),
          _type(other._type),
          _maxSize(other.Count()),
          _heap(other._heap) {}

    static int NaturalCompare(const T& x, const T& y) {
        if (x < y) return -1;
        if (y < x) return 1;
        return 0;
    }

    void Reserve() {
        if (_maxSize < 0) detail::PriorityQueueFail("negative capacity");
        _heap.reserve(static_cast<std::size_t>(_maxSize));
    }

    void SiftUp(std::size_t i) {
        T x = std::move(_heap[i]);
        while (i > 0) {
            const std::size_t p = (i - 1) / 2;
            if (Compare(_heap[p], x) <= 0) break;
            _heap[i] = std::move(_heap[p]);
            i = p;
        }
        _heap[i] = std::move(x);
    }

    // Fills the hole left at the root with `last`; equal children do not pass it.
    void SiftDown(T last) {
        const std::size_t size = _heap.size();
        std::size_t i = 0;
        std::size_t c = 1;
        while (c < size) {
            if (c + 1 < size && Compare(_heap[c + 1], _heap[c]) < 0) ++c;
            if (Compare(_heap[c], last) >= 0) break;
            _heap[i] = std::move(_heap[c]);
            i = c;
            c = 2 * c + 1;
        }
        _heap[i] = std::move(last);
    }

    Comparer _comparer;
    int _type;
    int _maxSize;
    // Occupied slots only, in the implicit layout (children of i at 2i + 1 and 2i + 2); its
    // storage is reserved for _maxSize elements at construction.
    std::vector<T> _heap;
};

}  // namespace Drumo
