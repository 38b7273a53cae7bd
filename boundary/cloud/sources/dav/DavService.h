#pragma once

namespace cloud
{
/** The two DAV services an account is read over. */
enum class DavService { CardDav, CalDav };
} // namespace cloud
