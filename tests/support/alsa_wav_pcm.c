/*
 * A virtual ALSA capture device for tests: an external ("ioplug") PCM that serves a
 * WAV file as its recording. The device offers exactly the file's channel count and
 * sample rate, in 32-bit float or signed 16-bit samples, and frame N of what is
 * captured after the stream is prepared is frame N of the file.
 *
 * Configuration (an ALSA config file that ALSA_CONFIG_PATH points at):
 *
 *   pcm_type.wav_capture { lib "/abs/path/libasound_module_pcm_wav_capture.so" }
 *   pcm."Traktor Z2 test" {
 *       type wav_capture
 *       file "/abs/path/4ch_11025.wav"   # 16-bit PCM or 32-bit float WAV
 *       pace no            # yes: deliver frames at the file's rate (a live input)
 *       speed 1            # with pace: deliver frames this many times faster than real time
 *       loop no            # yes: start over at the end; no: silence after the end
 *       fail_after -1      # >= 0: the device vanishes (ENODEV) once this many frames were read
 *       accept_restart no  # with fail_after: yes lets the vanished device be prepared and
 *                          # started again (as a sound server's plugin does), though it still
 *                          # delivers nothing
 *       stall_after -1     # >= 0: the device delivers this many frames, then nothing (no error)
 *       gate "/abs/path/gate"   # optional: the test decides how far a stream may read (below)
 *   }
 *
 * The gate file holds one whole number, written by the test (replace it whole, by a
 * rename, so a reader never sees half a number). A stream opened while the number is
 * >= 0 is held: it delivers at most that many frames (counted from the open), and it
 * reads the file again each time ALSA asks for its position, so the test can let it
 * go on; a negative number releases it for good. A stream opened while the number is
 * negative, or while the file is missing, is never held. The gate thus holds the
 * streams that open after the test closed it (a recording), not one already running
 * (a level meter).
 *
 * Unpaced, the whole buffer is always full, so a recording takes no real time.
 * Build with -DPIC -shared -fPIC -lasound: ALSA does not load a plugin built without PIC.
 */
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <errno.h>
#include <math.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

typedef struct {
    snd_pcm_ioplug_t io;
    float *samples;            /* the whole file, interleaved, full scale +-1.0 */
    unsigned long long frames; /* frames in the file */
    unsigned int channels;
    unsigned int rate;
    int pace;
    unsigned int speed; /* pace factor, at least 1 */
    int loop;
    int accept_restart;
    long long fail_after;  /* < 0: never */
    long long stall_after; /* < 0: never */
    char *gate;            /* the gate file, or NULL */
    int held;              /* opened while the gate was closed: read it at every position */
    int fd;               /* eventfd (always readable) or timerfd (paced) */
    /* Frames of the file consumed before the last prepare (ALSA resets its pointers there). */
    unsigned long long base;
    unsigned long long last_appl;
    struct timespec started;
    int running;
} wav_capture_t;

/* ---- WAV reading ---------------------------------------------------------------- */

static uint32_t le32(const unsigned char *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }
static uint16_t le16(const unsigned char *p) { return (uint16_t)(p[0] | (p[1] << 8)); }

/* Reads a RIFF/WAVE file of 16-bit PCM or 32-bit float samples into `cap`. */
static int load_wav(wav_capture_t *cap, const char *path)
{
    FILE *f = fopen(path, "rb");
    if (!f) {
        SNDERR("wav_capture: cannot open %s", path);
        return -ENOENT;
    }
    int err = -EINVAL;
    unsigned char header[12];
    unsigned int format = 0, bits = 0;
    unsigned char *data = NULL;
    uint32_t data_size = 0;
    if (fread(header, 1, 12, f) != 12 || memcmp(header, "RIFF", 4) != 0 || memcmp(header + 8, "WAVE", 4) != 0)
        goto done;
    for (;;) {
        unsigned char chunk[8];
        if (fread(chunk, 1, 8, f) != 8)
            break;
        const uint32_t size = le32(chunk + 4);
        if (memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char fmt[40] = {0};
            const uint32_t take = size < sizeof fmt ? size : sizeof fmt;
            if (size < 16 || fread(fmt, 1, take, f) != take)
                goto done;
            if (size > take && fseek(f, (long)(size - take), SEEK_CUR) != 0)
                goto done;
            format = le16(fmt);
            cap->channels = le16(fmt + 2);
            cap->rate = le32(fmt + 4);
            bits = le16(fmt + 14);
            if (format == 0xFFFE && size >= 26) /* WAVE_FORMAT_EXTENSIBLE: the sub-format's tag */
                format = le16(fmt + 24);
        } else if (memcmp(chunk, "data", 4) == 0) {
            data_size = size;
            data = malloc(size ? size : 1);
            if (!data) {
                err = -ENOMEM;
                goto done;
            }
            data_size = (uint32_t)fread(data, 1, size, f);
            break;
        } else if (fseek(f, (long)(size + (size & 1)), SEEK_CUR) != 0) {
            break;
        }
    }
    if (!data || cap->channels == 0 || cap->rate == 0 || !((format == 1 && bits == 16) || (format == 3 && bits == 32))) {
        SNDERR("wav_capture: %s is not a 16-bit PCM or 32-bit float WAV file", path);
        goto done;
    }
    const unsigned int bytes = bits / 8;
    cap->frames = data_size / (bytes * cap->channels);
    const unsigned long long count = cap->frames * cap->channels;
    cap->samples = malloc((count ? count : 1) * sizeof(float));
    if (!cap->samples) {
        err = -ENOMEM;
        goto done;
    }
    for (unsigned long long i = 0; i < count; ++i) {
        const unsigned char *p = data + i * bytes;
        if (format == 3) {
            uint32_t raw = le32(p);
            float v;
            memcpy(&v, &raw, sizeof v);
            cap->samples[i] = v;
        } else {
            cap->samples[i] = (float)(int16_t)le16(p) / 32768.0f;
        }
    }
    err = 0;
done:
    free(data);
    fclose(f);
    return err;
}

/* ---- the device ------------------------------------------------------------------- */

static unsigned long long now_ns(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (unsigned long long)t.tv_sec * 1000000000ull + (unsigned long long)t.tv_nsec;
}

static unsigned long long since_ns(const struct timespec *t)
{
    return now_ns() - ((unsigned long long)t->tv_sec * 1000000000ull + (unsigned long long)t->tv_nsec);
}

/* The number in the gate file: how many frames a held stream may deliver; -1 when the
   file says so, is missing or holds no number. */
static long long gate_limit(const char *path)
{
    FILE *f = path ? fopen(path, "r") : NULL;
    if (!f)
        return -1;
    long long limit = -1;
    if (fscanf(f, "%lld", &limit) != 1)
        limit = -1;
    fclose(f);
    return limit;
}

/* Frames the "hardware" has captured since the stream was prepared. */
static unsigned long long captured(wav_capture_t *cap)
{
    const unsigned long long appl = cap->io.appl_ptr;
    unsigned long long hw = appl + cap->io.buffer_size; /* unpaced: the buffer is always full */
    if (cap->pace) {
        if (!cap->running)
            return appl;
        const unsigned long long produced =
            (unsigned long long)((double)since_ns(&cap->started) * cap->rate * cap->speed / 1e9);
        if (produced < hw)
            hw = produced; /* a reader that falls behind is held back, never overrun */
        if (hw < appl)
            hw = appl;
    }
    long long limits[3] = {cap->fail_after, cap->stall_after, -1};
    if (cap->held) {
        limits[2] = gate_limit(cap->gate);
        if (limits[2] < 0)
            cap->held = 0; /* released for good */
    }
    for (int i = 0; i < 3; ++i) {
        const long long limit = limits[i];
        if (limit >= 0 && cap->base + hw > (unsigned long long)limit)
            hw = cap->base > (unsigned long long)limit ? appl : (unsigned long long)limit - cap->base;
    }
    return hw < appl ? appl : hw;
}

static int vanished(wav_capture_t *cap)
{
    return cap->fail_after >= 0 && cap->base + cap->io.appl_ptr >= (unsigned long long)cap->fail_after;
}

/* The hardware position. Once the device has vanished, ALSA takes the error for an
   overrun (alsa-lib 1.2.8) or a disconnection (later versions); a reader that tries to
   recover then fails to prepare the device again. */
static snd_pcm_sframes_t wav_pointer(snd_pcm_ioplug_t *io)
{
    wav_capture_t *cap = io->private_data;
    cap->last_appl = io->appl_ptr;
    if (vanished(cap))
        return -ENODEV;
    return (snd_pcm_sframes_t)captured(cap);
}

static float frame_sample(const wav_capture_t *cap, unsigned long long frame, unsigned int channel)
{
    if (cap->frames == 0)
        return 0.0f;
    if (frame >= cap->frames) {
        if (!cap->loop)
            return 0.0f;
        frame %= cap->frames;
    }
    return cap->samples[frame * cap->channels + channel];
}

static void put_sample(const snd_pcm_channel_area_t *area, snd_pcm_uframes_t index, snd_pcm_format_t format, float v)
{
    char *p = (char *)area->addr + (area->first + area->step * index) / 8;
    if (format == SND_PCM_FORMAT_FLOAT_LE) {
        memcpy(p, &v, sizeof v);
    } else {
        float scaled = v * 32768.0f;
        if (scaled > 32767.0f)
            scaled = 32767.0f;
        if (scaled < -32768.0f)
            scaled = -32768.0f;
        const int16_t s = (int16_t)lrintf(scaled);
        memcpy(p, &s, sizeof s);
    }
}

static snd_pcm_sframes_t wav_transfer(snd_pcm_ioplug_t *io, const snd_pcm_channel_area_t *areas,
                                      snd_pcm_uframes_t offset, snd_pcm_uframes_t size)
{
    wav_capture_t *cap = io->private_data;
    cap->last_appl = io->appl_ptr;
    if (vanished(cap))
        return -ENODEV; /* reaches the reader as the result of snd_pcm_avail_update / snd_pcm_readi */
    /* The first frame written: with read/write access the next frame the application
       reads; with mmap access the ring position `offset`, counted from the application's. */
    unsigned long long first = cap->base + io->appl_ptr;
    if (io->access == SND_PCM_ACCESS_MMAP_INTERLEAVED || io->access == SND_PCM_ACCESS_MMAP_NONINTERLEAVED) {
        const snd_pcm_uframes_t at = io->appl_ptr % io->buffer_size;
        first += offset >= at ? offset - at : offset + io->buffer_size - at;
    }
    for (snd_pcm_uframes_t i = 0; i < size; ++i)
        for (unsigned int c = 0; c < io->channels; ++c)
            put_sample(&areas[c], offset + i, io->format, frame_sample(cap, first + i, c));
    return (snd_pcm_sframes_t)size;
}

static int wav_start(snd_pcm_ioplug_t *io)
{
    wav_capture_t *cap = io->private_data;
    if (vanished(cap) && !cap->accept_restart)
        return -ENODEV;
    clock_gettime(CLOCK_MONOTONIC, &cap->started);
    cap->running = 1;
    if (cap->pace) {
        /* Wake the reader every period. */
        const unsigned long long period_ns =
            (unsigned long long)io->period_size * 1000000000ull / ((unsigned long long)cap->rate * cap->speed);
        struct itimerspec spec;
        spec.it_interval.tv_sec = (time_t)(period_ns / 1000000000ull);
        spec.it_interval.tv_nsec = (long)(period_ns % 1000000000ull);
        if (spec.it_interval.tv_sec == 0 && spec.it_interval.tv_nsec == 0)
            spec.it_interval.tv_nsec = 1000000;
        spec.it_value = spec.it_interval;
        timerfd_settime(cap->fd, 0, &spec, NULL);
    }
    return 0;
}

static int wav_stop(snd_pcm_ioplug_t *io)
{
    wav_capture_t *cap = io->private_data;
    cap->running = 0;
    if (cap->pace) {
        struct itimerspec off;
        memset(&off, 0, sizeof off);
        timerfd_settime(cap->fd, 0, &off, NULL);
    }
    return 0;
}

static int wav_prepare(snd_pcm_ioplug_t *io)
{
    wav_capture_t *cap = io->private_data;
    /* ALSA has just reset its pointers: the file goes on where the reader left it. */
    cap->base += cap->last_appl;
    cap->last_appl = 0;
    cap->running = 0;
    /* Like an unplugged device, a vanished one refuses to be restarted, unless told to
       take the restart (and go on failing every read). */
    return vanished(cap) && !cap->accept_restart ? -ENODEV : 0;
}

static int wav_poll_revents(snd_pcm_ioplug_t *io, struct pollfd *pfd, unsigned int nfds, unsigned short *revents)
{
    wav_capture_t *cap = io->private_data;
    (void)nfds;
    if (cap->pace && (pfd[0].revents & POLLIN)) {
        uint64_t expirations;
        if (read(cap->fd, &expirations, sizeof expirations) < 0) {
            /* nothing to clear */
        }
    }
    /* A vanished device stays readable: the reader then learns of it from the pointer. */
    *revents = (pfd[0].revents & POLLIN) || vanished(cap) ? POLLIN : 0;
    return 0;
}

static int wav_close(snd_pcm_ioplug_t *io)
{
    wav_capture_t *cap = io->private_data;
    if (cap->fd >= 0)
        close(cap->fd);
    free(cap->samples);
    free(cap->gate);
    free(cap);
    return 0;
}

static const snd_pcm_ioplug_callback_t wav_callbacks = {
    .start = wav_start,
    .stop = wav_stop,
    .pointer = wav_pointer,
    .transfer = wav_transfer,
    .close = wav_close,
    .prepare = wav_prepare,
    .poll_revents = wav_poll_revents,
};

static int set_constraints(wav_capture_t *cap)
{
    static const unsigned int access_list[] = {
        SND_PCM_ACCESS_MMAP_INTERLEAVED, SND_PCM_ACCESS_MMAP_NONINTERLEAVED,
        SND_PCM_ACCESS_RW_INTERLEAVED, SND_PCM_ACCESS_RW_NONINTERLEAVED};
    static const unsigned int format_list[] = {SND_PCM_FORMAT_FLOAT_LE, SND_PCM_FORMAT_S16_LE};
    snd_pcm_ioplug_t *io = &cap->io;
    int err;
    if ((err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 4, access_list)) < 0 ||
        (err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 2, format_list)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, cap->channels, cap->channels)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, cap->rate, cap->rate)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 1024 * 1024)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 1024)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 128, 16 * 1024 * 1024)) < 0)
        return err;
    return 0;
}

SND_PCM_PLUGIN_DEFINE_FUNC(wav_capture)
{
    snd_config_iterator_t i, next;
    const char *file = NULL, *gate = NULL;
    int pace = 0, loop = 0, accept_restart = 0;
    long fail_after = -1, stall_after = -1, speed = 1;
    (void)root;

    snd_config_for_each(i, next, conf)
    {
        snd_config_t *n = snd_config_iterator_entry(i);
        const char *id;
        if (snd_config_get_id(n, &id) < 0)
            continue;
        if (strcmp(id, "comment") == 0 || strcmp(id, "type") == 0 || strcmp(id, "hint") == 0)
            continue;
        if (strcmp(id, "file") == 0) {
            if (snd_config_get_string(n, &file) < 0) {
                SNDERR("wav_capture: file must be a string");
                return -EINVAL;
            }
        } else if (strcmp(id, "gate") == 0) {
            if (snd_config_get_string(n, &gate) < 0) {
                SNDERR("wav_capture: gate must be a string");
                return -EINVAL;
            }
        } else if (strcmp(id, "pace") == 0 || strcmp(id, "loop") == 0 || strcmp(id, "accept_restart") == 0) {
            const int v = snd_config_get_bool(n);
            if (v < 0) {
                SNDERR("wav_capture: %s must be yes or no", id);
                return -EINVAL;
            }
            *(strcmp(id, "pace") == 0 ? &pace : strcmp(id, "loop") == 0 ? &loop : &accept_restart) = v;
        } else if (strcmp(id, "speed") == 0) {
            if (snd_config_get_integer(n, &speed) < 0 || speed < 1) {
                SNDERR("wav_capture: speed must be a whole number of at least 1");
                return -EINVAL;
            }
        } else if (strcmp(id, "fail_after") == 0 || strcmp(id, "stall_after") == 0) {
            if (snd_config_get_integer(n, strcmp(id, "fail_after") == 0 ? &fail_after : &stall_after) < 0) {
                SNDERR("wav_capture: %s must be an integer", id);
                return -EINVAL;
            }
        } else {
            SNDERR("wav_capture: unknown field %s", id);
            return -EINVAL;
        }
    }
    if (!file) {
        SNDERR("wav_capture: no file given");
        return -EINVAL;
    }
    if (stream != SND_PCM_STREAM_CAPTURE)
        return -EINVAL; /* a capture-only device */

    wav_capture_t *cap = calloc(1, sizeof *cap);
    if (!cap)
        return -ENOMEM;
    cap->fd = -1;
    cap->pace = pace;
    cap->speed = (unsigned int)speed;
    cap->loop = loop;
    cap->accept_restart = accept_restart;
    cap->fail_after = fail_after;
    cap->stall_after = stall_after;
    int err = 0;
    if (gate) {
        cap->gate = strdup(gate);
        if (!cap->gate) {
            err = -ENOMEM;
            goto fail;
        }
        cap->held = gate_limit(gate) >= 0;
    }
    err = load_wav(cap, file);
    if (err < 0)
        goto fail;
    cap->fd = pace ? timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC) : eventfd(1, EFD_NONBLOCK | EFD_CLOEXEC);
    if (cap->fd < 0) {
        err = -errno;
        goto fail;
    }

    cap->io.version = SND_PCM_IOPLUG_VERSION;
    cap->io.name = "WAV file capture (tests)";
    cap->io.flags = SND_PCM_IOPLUG_FLAG_BOUNDARY_WA;
    cap->io.mmap_rw = 0;
    cap->io.poll_fd = cap->fd;
    cap->io.poll_events = POLLIN;
    cap->io.callback = &wav_callbacks;
    cap->io.private_data = cap;

    err = snd_pcm_ioplug_create(&cap->io, name, stream, mode);
    if (err < 0)
        goto fail;
    err = set_constraints(cap);
    if (err < 0) {
        snd_pcm_ioplug_delete(&cap->io); /* calls wav_close */
        return err;
    }
    *pcmp = cap->io.pcm;
    return 0;

fail:
    if (cap->fd >= 0)
        close(cap->fd);
    free(cap->samples);
    free(cap->gate);
    free(cap);
    return err;
}

SND_PCM_PLUGIN_SYMBOL(wav_capture);
