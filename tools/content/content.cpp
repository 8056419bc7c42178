/*
 * Picks jobs from the catalogue, runs them on a group of threads and writes the results. A job has
 * one result slot and one error slot under the same index. Only after the threads have joined does
 * the calling thread look at the errors and then write, in catalogue order.
 */
#include "content.h"

#include "sgi_writer.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace content {

generation_report generate_content(const std::filesystem::path& out_dir, const content_options& options,
                                   unsigned threads, const std::string& filter)
{
    std::vector<content_job> jobs;
    for (content_job& job : content_catalogue(options))
        if (filter.empty() || job.name.find(filter) != std::string::npos) jobs.push_back(std::move(job));

    std::vector<std::vector<output_file>> results(jobs.size());
    std::vector<std::string> errors(jobs.size());
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        // fetch_add hands an index to one worker only, so the slots need no lock.
        for (std::size_t i; (i = next.fetch_add(1)) < jobs.size();) {
            try {
                results[i] = jobs[i].make(options);
            } catch (const std::exception& e) {
                // An exception leaving a thread would end the program, so its text is kept for
                // later.
                errors[i] = jobs[i].name + ": " + e.what();
            }
        }
    };
    // The calling thread works too, so 0 threads still means one worker.
    const unsigned n = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(jobs.size())));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < n; ++t) pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool) t.join();

    // Checked before writing: a failed job leaves the output directory untouched.
    for (const std::string& e : errors)
        if (!e.empty()) throw std::runtime_error(e);

    generation_report report;
    for (const std::vector<output_file>& files : results) {
        for (const output_file& f : files) {
            write_file(out_dir / f.path, f.bytes);
            report.files.push_back(f.path);
            report.bytes += f.bytes.size();
        }
    }
    return report;
}

} // namespace content
