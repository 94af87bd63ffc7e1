/*
 * A doubly linked list that owns a copy of each value in a node of its own, kept in step by three
 * fields: head_, tail_ and count_, which InsertBefore, DropFront, Erase and Clear always change
 * together. Nodes are made only through NewNode, so every insertion goes through GuardAllocation.
 * A Position is a bare node pointer, and the null Position stands for end(), so the same value
 * means both "past the last" and "append". Copies are built node by node, while moves hand over
 * the three fields and leave the source empty.
 */
#pragma once

#include "core/AllocationGuard.h"

#include <cstdint>
#include <iterator>
#include <new>
#include <utility>

namespace CVynUSB3 {

// A doubly linked list of copied values, used for queues.
// Reading or popping an empty list raises "List empty.".
template <class T>
class List {
    // Each node's previous is null at the head and its next is null at the tail; nothing else
    // marks the two ends.
    struct Node {
        T value;
        Node* previous = nullptr;
        Node* next = nullptr;
    };

public:
    // This stays valid only until its node is erased, dropped or cleared; nothing tracks it after
    // that.
    class Position {
    public:
        Position() = default;
        explicit Position(Node* node) : node_(node) {}
        T& operator*() const { return node_->value; }
        T* operator->() const { return &node_->value; }
        Position& operator++() { node_ = node_->next; return *this; }
        bool operator==(const Position& other) const { return node_ == other.node_; }
        bool IsNull() const { return node_ == nullptr; }

    private:
        friend class List;
        Node* node_ = nullptr;
    };

    class ConstPosition {
    public:
        explicit ConstPosition(const Node* node) : node_(node) {}
        const T& operator*() const { return node_->value; }
        ConstPosition& operator++() { node_ = node_->next; return *this; }
        bool operator==(const ConstPosition& other) const { return node_ == other.node_; }

    private:
        const Node* node_;
    };

    List() noexcept = default;
    List(const List& other)
    {
        for (const T& value : other)
            PushBack(value);
    }
    List(List&& other) noexcept
        : head_(std::exchange(other.head_, nullptr)), tail_(std::exchange(other.tail_, nullptr)),
          count_(std::exchange(other.count_, 0u))
    {
    }
    List& operator=(const List& other)
    {
        if (this != &other) {
            // The copy is built first, so if a node allocation fails halfway, the copy's
            // destructor frees the partial nodes and this list keeps its old contents.
            List copy(other);
            Swap(copy);
        }
        return *this;
    }
    List& operator=(List&& other) noexcept
    {
        if (this != &other) {
            // This list's nodes are freed here rather than swapped over, so the moved-from list
            // ends empty.
            Clear();
            Swap(other);
        }
        return *this;
    }
    ~List() { Clear(); }

    uint32_t Count() const noexcept { return count_; }
    bool IsEmpty() const noexcept { return count_ == 0; }

    void PushBack(const T& value) { InsertBefore(Position(), value); }

    // A null position appends at the tail.
    Position InsertBefore(Position position, const T& value)
    {
        Node* node = NewNode(value);
        Node* before = position.node_;
        // For example, pushing A onto an empty list sets A's previous to null and makes A both
        // tail_ and head_; pushing B then links A to B and makes B the tail_.
        if (before == nullptr) {
            node->previous = tail_;
            if (tail_ != nullptr)
                tail_->next = node;
            tail_ = node;
            if (head_ == nullptr)
                head_ = node;
        } else {
            // When before is the head, its previous is null, so the new node becomes head_.
            node->next = before;
            node->previous = before->previous;
            if (before->previous != nullptr)
                before->previous->next = node;
            else
                head_ = node;
            before->previous = node;
        }
        ++count_;
        return Position(node);
    }

    void PopFront(T& out)
    {
        if (head_ == nullptr)
            throw InvalidOperationException(L"List empty.");
        // The value is copied out before the node is freed, so if that assignment throws, the list
        // is unchanged.
        out = head_->value;
        DropFront();
    }

    T& Front()
    {
        if (head_ == nullptr)
            throw InvalidOperationException(L"List empty.");
        return head_->value;
    }

    void DropFront()
    {
        if (head_ == nullptr)
            throw InvalidOperationException(L"List empty.");
        Node* old = head_;
        head_ = old->next;
        if (head_ != nullptr)
            head_->previous = nullptr;
        else
            tail_ = nullptr;
        --count_;
        delete old;
    }

    // Unlinks the node at position; returns the position after it.
    Position Erase(Position position)
    {
        Node* node = position.node_;
        // The position must come from this list, since count_ and the ends of this list are the
        // ones adjusted.
        if (node == nullptr)
            throw InvalidOperationException(L"List empty.");
        Node* next = node->next;
        if (node->previous != nullptr) node->previous->next = next;
        else head_ = next;
        // Erasing the last node moves tail_ back; erasing the only node leaves both ends null.
        if (next != nullptr) next->previous = node->previous;
        else tail_ = node->previous;
        --count_;
        delete node;
        return Position(next);
    }

    void Clear() noexcept
    {
        // Walks from the head and frees one node at a time, reading next before the delete.
        while (head_ != nullptr) {
            Node* next = head_->next;
            delete head_;
            head_ = next;
        }
        tail_ = nullptr;
        count_ = 0;
    }

    Position begin() noexcept { return Position(head_); }
    Position end() noexcept { return Position(); }
    ConstPosition begin() const noexcept { return ConstPosition(head_); }
    ConstPosition end() const noexcept { return ConstPosition(nullptr); }

private:
    static Node* NewNode(const T& value)
    {
        return GuardAllocation([&value] { return new Node{value}; });
    }

    void Swap(List& other) noexcept
    {
        std::swap(head_, other.head_);
        std::swap(tail_, other.tail_);
        std::swap(count_, other.count_);
    }

    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    uint32_t count_ = 0;
};

} // namespace CVynUSB3
