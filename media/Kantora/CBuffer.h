// A growable byte buffer (the music module keeps decoded samples in one).
// Owns its block; not shared between threads. Appends double the capacity,
// fills grow to the exact size; a failed allocation leaves the buffer as it was.
#pragma once

#include "kantora_export.h"

class KANTORA_EXPORT CBuffer
{
public:
    explicit CBuffer(int capacity);
    CBuffer();
    CBuffer(const unsigned char* data, unsigned length);
    explicit CBuffer(const char* text);
    CBuffer(const CBuffer& other);
    virtual ~CBuffer();

    CBuffer& operator=(const CBuffer& other);
    CBuffer& operator=(const char* text);

    void Copy(const char* text);
    void Copy(const unsigned char* data, unsigned length);
    void Copy(const CBuffer& other);
    void Copy(unsigned char value, unsigned count);

    bool Append(const unsigned char* data, unsigned length);
    bool Append(unsigned char value, unsigned count);
    bool Append(const CBuffer& other);

    bool EnsureCapacity(unsigned capacity);

    unsigned GetSize() const { return m_size; }
    unsigned GetCapacity() const { return m_capacity; }
    void Clear() { m_size = 0; }
    void SetSize(unsigned size) { m_size = size < m_capacity ? size : m_capacity; }

    unsigned char* GetData() const { return m_data; }
    operator unsigned char*() const { return m_data; }
    operator char*() const;
    operator const char*() const;

    unsigned char& operator[](int index) { return m_data[index]; }
    unsigned char operator[](int index) const { return m_data[index]; }

    unsigned char* Find(const CBuffer& pattern, int start) const;
    int Replace(const CBuffer& pattern, const CBuffer& replacement);

private:
    void allocate(unsigned capacity);
    bool reallocate(unsigned capacity);

    unsigned char* m_data = nullptr;
    unsigned m_size = 0;
    unsigned m_capacity = 0;
};

KANTORA_EXPORT bool operator==(const CBuffer& a, const CBuffer& b);
