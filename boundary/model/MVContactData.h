#pragma once

#include "MVData.h"

/** The contact list of a backup. */
class MODEL_EXPORT MVContactData : public MVData
{
public:
    MVContactData();
    ~MVContactData() override;
};
