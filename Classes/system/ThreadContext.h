#pragma once
// The attachment of one worker thread to the platform. A thread gets its context from
// System::newThreadContext(), keeps it while it uses the platform (asset reading, directory
// operations, analytics) and deletes it when done; deleting it ends the attachment, so the
// thread it was made for deletes it.

class ThreadContext {
public:
    ThreadContext() = default;
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;
    virtual ~ThreadContext() = default;
};
