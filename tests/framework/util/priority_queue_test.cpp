/*
 * Exercises a fixed-capacity priority queue through its public calls: ordering, access,
 * enumeration and misuse. A queue is built with a capacity and, optionally, either an int that
 * selects the direction of the natural order or a comparer whose negative result puts its first
 * argument in front. Several tests push a few unsorted values and drain the queue with PopAll, so
 * an expected vector reads from front to back. Draining empties the queue, so checks that need the
 * elements come before it.
 */
#include "framework/util/priority_queue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Drumo::PriorityQueue;

// Reads Count() again before each Pop(), so it never pops an empty queue, which would stop the
// program. The queue is taken by reference and is empty on return.
template <class T>
std::vector<T> PopAll(PriorityQueue<T>& queue) {
    std::vector<T> out;
    while (queue.Count() > 0) out.push_back(queue.Pop());
    return out;
}

struct Job {
    int priority;
    std::string name;
    // Compares both fields, unlike the comparer below, so two jobs of equal priority can still be
    // told apart. Contains and the search in the model depend on that.
    bool operator==(const Job&) const = default;
};

// Higher priority first; the name plays no part in the order.
int ByPriorityDescending(const Job& x, const Job& y) {
    // Negative when x has the higher priority: 3 against 1 gives 1 - 3 = -2, so x goes in front.
    // The small priorities used here cannot overflow the subtraction.
    return y.priority - x.priority;
}

TEST(PriorityQueueOrder, NaturalOrderOrItsReverse) {
    struct Case {
        int type;
        std::vector<int> expected;
    };
    // Type 0 sorts ascending, while 1 and -7 both sort descending. The 1 is pushed twice and must
    // come out twice.
    const Case cases[] = {{0, {1, 1, 4, 5}}, {1, {5, 4, 1, 1}}, {-7, {5, 4, 1, 1}}};
    for (const Case& c : cases) {
        PriorityQueue<int> queue(4, c.type);
        for (int x : {5, 1, 4, 1}) queue.Push(x);
        EXPECT_EQ(PopAll(queue), c.expected) << "type " << c.type;
    }
}

TEST(PriorityQueueOrder, ComparerOverridesNaturalOrder) {
    PriorityQueue<int> queue(5,
                             [](const int& x, const int& y) { return std::abs(x) - std::abs(y); });
    // The absolute values 3, 1, 4, 2 and 0 all differ, so only one order is correct. The natural
    // order would have put -3 first.
    for (int x : {-3, 1, 4, -2, 0}) queue.Push(x);
    EXPECT_EQ(PopAll(queue), (std::vector<int>{0, 1, -2, -3, 4}));
}

// Interleaved pushes and pops against a sorted model, with many equal keys so that ties at
// every level of the heap are exercised.
TEST(PriorityQueueOrder, MatchesSortedModelUnderMixedPushAndPop) {
    constexpr int capacity = 64;
    std::mt19937 random(12345);
    // Ten keys for up to 64 elements: once more than ten jobs are queued, at least two must tie.
    std::uniform_int_distribution<int> key(0, 9);
    std::uniform_int_distribution<int> coin(0, 2);

    PriorityQueue<Job> queue(capacity, ByPriorityDescending);
    // Sorted with the greatest key first, so begin() has the priority expected at the front of the
    // queue.
    std::multimap<int, Job, std::greater<>> model;
    for (int step = 0; step < 5000; ++step) {
        // An empty queue forces a push and a full one forces a pop, since the opposite call would
        // end the program. Otherwise two of the three coin values push, so the queue tends to fill
        // up and the deeper levels are reached.
        const bool push = queue.Count() == 0 || (queue.Count() < capacity && coin(random) != 0);
        if (push) {
            // The step number makes each name unique, so a popped job matches exactly one entry of
            // the model.
            Job job{key(random), "job" + std::to_string(step)};
            model.emplace(job.priority, job);
            queue.Push(job);
        } else {
            ASSERT_EQ(queue.Peek().priority, model.begin()->first);
            const Job popped = queue.Pop();
            ASSERT_EQ(popped.priority, model.begin()->first) << "step " << step;
            // Equal priorities may come out in any order; take out the very job that came out.
            auto [first, last] = model.equal_range(popped.priority);
            auto it = first;
            while (it != last && !(it->second == popped)) ++it;
            ASSERT_NE(it, last) << "popped a job that was never pushed: " << popped.name;
            // Erases through the iterator to drop one entry; erasing by key would remove every job
            // of that priority.
            model.erase(it);
        }
        ASSERT_EQ(queue.Count(), static_cast<int>(model.size()));
    }
}

TEST(PriorityQueueAccess, PeekLeavesAndPopRemovesTheFront) {
    PriorityQueue<int> queue(3);
    queue.Push(7);
    EXPECT_EQ(queue.Peek(), 7);
    EXPECT_EQ(queue.Count(), 1);
    EXPECT_EQ(queue.Pop(), 7);
    EXPECT_EQ(queue.Count(), 0);

    // The larger value goes in first, so Peek must return the smallest element and not the oldest.
    queue.Push(2);
    queue.Push(1);
    EXPECT_EQ(queue.Peek(), 1);
    EXPECT_EQ(queue.Count(), 2);
}

TEST(PriorityQueueAccess, ContainsUsesElementEqualityNotTheComparer) {
    PriorityQueue<Job> queue(4, ByPriorityDescending);
    queue.Push({1, "a"});
    queue.Push({3, "b"});
    queue.Push({2, "c"});
    EXPECT_TRUE(queue.Contains({1, "a"}));
    EXPECT_FALSE(queue.Contains({1, "z"}));  // equal priority, different job

    EXPECT_EQ(queue.Pop().name, "b");
    EXPECT_FALSE(queue.Contains({3, "b"}));
    EXPECT_TRUE(queue.Contains({2, "c"}));
}

TEST(PriorityQueueAccess, ClearEmptiesAndFreesTheWholeCapacity) {
    PriorityQueue<int> queue(3);
    queue.Clear();
    EXPECT_EQ(queue.Count(), 0);

    for (int x : {3, 1, 2}) queue.Push(x);
    queue.Clear();
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_FALSE(queue.Contains(1));
    // Three pushes fill the capacity of 3 again. If Clear had left a slot occupied, the last push
    // would find the queue full and stop the program.
    for (int x : {6, 4, 5}) queue.Push(x);
    EXPECT_EQ(PopAll(queue), (std::vector<int>{4, 5, 6}));
}

TEST(PriorityQueueAccess, HoldsMoveOnlyElements) {
    using Item = std::unique_ptr<int>;
    // Orders by the values pointed to. The comparer dereferences both pointers, so a null element
    // must not be pushed.
    PriorityQueue<Item> queue(3, [](const Item& x, const Item& y) { return *x - *y; });
    for (int x : {2, 3, 1}) queue.Push(std::make_unique<int>(x));
    EXPECT_EQ(*queue.Pop(), 1);
    EXPECT_EQ(*queue.Pop(), 2);
    EXPECT_EQ(*queue.Pop(), 3);
}

TEST(PriorityQueueAccess, CopyIsIndependentAndKeepsCapacity) {
    PriorityQueue<int> queue(3, 1);
    queue.Push(1);
    queue.Push(3);
    // Copied with two of three slots used, which leaves room for one more push. The 2 added to the
    // copy must not appear in the original, and the descending order must carry over.
    PriorityQueue<int> copy = queue;
    EXPECT_EQ(copy.Capacity(), 3);
    copy.Push(2);
    EXPECT_EQ(PopAll(copy), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(PopAll(queue), (std::vector<int>{3, 1}));
}

TEST(PriorityQueueEnumeration, ToArrayIsInPriorityOrderAndLeavesTheQueue) {
    PriorityQueue<int> queue(5, 1);
    for (int x : {2, 9, 4}) queue.Push(x);
    EXPECT_EQ(queue.ToArray(), (std::vector<int>{9, 4, 2}));
    EXPECT_EQ(queue.Count(), 3);
    EXPECT_EQ(PopAll(queue), (std::vector<int>{9, 4, 2}));
    EXPECT_TRUE(queue.ToArray().empty());
}

TEST(PriorityQueueEnumeration, StoppingEarlyLosesNothing) {
    PriorityQueue<int> queue(5);
    for (int x : {5, 3, 4, 1, 2}) queue.Push(x);
    std::vector<int> seen;
    for (int x : queue.GetEnumerator()) {
        seen.push_back(x);
        if (seen.size() == 2) break;
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_EQ(queue.Count(), 5);
    EXPECT_TRUE(queue.Contains(1));
    EXPECT_EQ(PopAll(queue), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(PriorityQueueEnumeration, EnumeratorSeesTheQueueAsItWasWhenTaken) {
    PriorityQueue<int> queue(4);
    queue.Push(2);
    queue.Push(1);
    // The enumerator is taken while the queue holds 1 and 2. The queue then gains 0 and loses 0
    // and 1, so it ends with 2 alone, yet the enumerator still yields 1 and 2.
    auto enumerator = queue.GetEnumerator();
    queue.Push(0);
    queue.Pop();
    queue.Pop();

    std::vector<int> seen;
    while (enumerator.MoveNext()) seen.push_back(enumerator.Current());
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_FALSE(enumerator.MoveNext());
    EXPECT_EQ(queue.ToArray(), (std::vector<int>{2}));
}

TEST(PriorityQueueContractDeathTest, MisuseStopsTheProgram) {
    PriorityQueue<int> full(2);
    full.Push(1);
    full.Push(2);
    // EXPECT_DEATH runs its statement in a child process and matches the pattern against what that
    // process writes to stderr, so the queues in this process are not changed by it.
    EXPECT_DEATH(full.Push(3), "full");

    PriorityQueue<int> empty(2);
    EXPECT_DEATH(empty.Pop(), "empty");
    EXPECT_DEATH(static_cast<void>(empty.Peek()), "empty");
    EXPECT_DEATH(PriorityQueue<int>(-1), "negative capacity");

    // A capacity of zero is valid to construct; such a queue is full from the start, so the first
    // push fails.
    PriorityQueue<int> none(0);
    EXPECT_DEATH(none.Push(1), "full");
}

}  // namespace
