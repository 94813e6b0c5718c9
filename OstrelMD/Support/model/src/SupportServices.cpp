/*
 * Binds the support operations to two HTTP clients and a pass store, as a set of callbacks. A
 * callback passes its arguments to a coroutine, which moves them into a job, runs the job on the
 * worker pool and hands back its result. Keeping a pass skips the coroutines, because the store
 * queues its own work on the pool.
 */
#include <Support/SupportServices.h>

#include <Support/SupportPassStore.h>

#include <SupportKit/SupportClient.h>
#include <SupportKit/SupportPassClient.h>

#include <memory>

namespace ostrel {

namespace {

using TicketClient = std::shared_ptr<const SupportClient>;
using PassClient = std::shared_ptr<const SupportPassClient>;

// Each client call blocks, so it runs on the pool; stopping the task ends the request.
Task<SupportReceipt> runSend(TicketClient client, WorkerPool* pool, SupportRequest request, std::string bearer)
{
    // The job holds its own share of the client and its own strings, so a call running on the pool
    // doesn't lean on the coroutine's frame.
    auto job = [client = std::move(client), request = std::move(request), bearer = std::move(bearer)](std::stop_token stop) {
        return client->send(request, bearer, stop);
    };
    co_return co_await onWorker(*pool, std::move(job));
}

Task<void> runStart(PassClient client, WorkerPool* pool, std::string email)
{
    auto job = [client = std::move(client), email = std::move(email)](std::stop_token stop) { client->start(email, stop); };
    co_await onWorker(*pool, std::move(job));
}

Task<SupportPass> runConfirm(PassClient client, WorkerPool* pool, std::string email, std::string code)
{
    auto job = [client = std::move(client), email = std::move(email), code = std::move(code)](std::stop_token stop) {
        return client->confirm(email, code, stop);
    };
    co_return co_await onWorker(*pool, std::move(job));
}

Task<SupportPass> runApple(PassClient client, WorkerPool* pool, std::string identityToken, std::string nonce)
{
    auto job = [client = std::move(client), identityToken = std::move(identityToken), nonce = std::move(nonce)](
                   std::stop_token stop) { return client->confirmWithApple(identityToken, nonce, stop); };
    co_return co_await onWorker(*pool, std::move(job));
}

}

SupportServices SupportServices::live(const SupportConfig& config, const HttpClient& session, WorkerPool& pool,
    SecretStore& secrets)
{
    auto tickets = std::make_shared<const SupportClient>(config.gateway, config.tenant, session);
    auto passes = std::make_shared<const SupportPassClient>(config.licensing, productIdentifier, session);
    SupportPassStore store(secrets, pool);
    // Only the address is captured, so the pool has to outlive the returned services and the tasks
    // they start.
    WorkerPool* workers = &pool;
    // These lambdas aren't coroutines themselves: a coroutine lambda's captures live in the
    // closure and would dangle if it went first, while by-value parameters are stored in the
    // coroutine's frame.
    return SupportServices {
        [tickets, workers](SupportRequest request, std::string bearer) {
            return runSend(tickets, workers, std::move(request), std::move(bearer));
        },
        [passes, workers](std::string email) { return runStart(passes, workers, std::move(email)); },
        [passes, workers](std::string email, std::string code) {
            return runConfirm(passes, workers, std::move(email), std::move(code));
        },
        [passes, workers](std::string identityToken, std::string nonce) {
            return runApple(passes, workers, std::move(identityToken), std::move(nonce));
        },
        [store](std::optional<SupportPass> pass) { store.keep(std::move(pass)); },
    };
}

}
