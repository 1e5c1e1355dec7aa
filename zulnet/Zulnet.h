#pragma once

// Zulnet.dll: the program's HTTP library. It is loaded at run time and reached only through its
// exports and the task interfaces of report/HttpTask.h.
//
// Exports: HttpInit() gives a new factory; HttpUninit(factory) ends it; zlib_uncompress,
// zlib_compress and zlib_compressBound are zlib's uncompress, compress and compressBound.
//
// Behaviour the callers rely on:
// - Threads: every Start runs its request on a thread of its own, which also delivers the task's
//   events. Each such thread holds a reference on the module, so the library is never unmapped
//   under a running request.
// - Events: state 0 when the request begins, 1 when the answer's headers have arrived, then
//   exactly one final event: 2 for an answer with a status of 200 to 299, 3 for everything else
//   (no connection, time-out, closed connection, another status, a body over the limit, an
//   invalid address). The body pointer is never null: the NUL-terminated body of the answer, or
//   "" when there is none. It is valid only during the call.
// - Invalid or empty address: Start returns TRUE and the failure event (error
//   ERROR_WINHTTP_INVALID_URL) follows at once from the request's thread; callers never wait
//   for silence. Only http and https addresses are accepted.
// - Start returns FALSE only when the task was started before, the factory has ended or no
//   thread can be made; no event follows then.
// - Time-outs: name resolution and connection 5 s, sending 10 s, each wait for received data
//   10 s, the whole request 30 s. SetTimeout(ms) lowers all of them to ms (at least 100 ms).
// - Body: at most 1 MiB (after decompression); a larger answer is a failure with
//   ERROR_NOT_ENOUGH_MEMORY and an empty body.
// - Redirects are not followed: a 3xx answer is a failure event carrying its status.
// - Options: "gzip" = 1 sends a POST body compressed with gzip; "ungzip" = 1 asks for a gzip
//   answer and inflates it. Both are 0 unless set; unknown options are ignored.
// - Methods: 2 is POST, every other value GET.
// - POST: the fields of AddPostField as application/x-www-form-urlencoded UTF-8. AddPostFile is
//   not supported (ignored).
// - Release: drops the caller's reference. No callback starts after Release has returned; a
//   callback running on another thread at that moment is waited for, so Release must not be
//   called while holding a lock that the callback takes. Releasing from inside the callback is
//   allowed. The request itself stops at its next step: a wait for the network in progress is
//   not interrupted and ends with its time-out.
// - Cancel: the request stops at its next step and reports failure with
//   ERROR_WINHTTP_OPERATION_CANCELLED, unless it has ended already.
// - HttpUninit: no new tasks; requests in flight get no further events and are cancelled; it
//   waits until their threads have left the request, which the time-outs above bound (and at most
//   45 s, should a caller's callback never return). The module can then be freed safely: each
//   request thread holds its own reference until it exits. Tasks still held may be released
//   later.
