#include "MVContactData.h"

MVContactData::MVContactData() = default;
MVContactData::~MVContactData() = default;

void MVContactData::clear()
{
    MVData::clear();
    m_listGroupCards.clear();
}
