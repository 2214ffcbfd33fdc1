// What the rewards service reads and changes of an inbox message: its type,
// its read flag and its data tree. The inbox's messages implement it.
#pragma once

#include "NuvDataTree.h"

class VantryRewardMessage {
public:
    virtual ~VantryRewardMessage() = default;
    virtual int GetType() const = 0;
    virtual bool IsRead() const = 0;
    // The message's data, or the invalid node when it has none.
    virtual const NuvDataTree& GetData() const = 0;
    // Keeps the flag so that the message is not offered as unread again.
    virtual void SetRead(bool read) = 0;
};
