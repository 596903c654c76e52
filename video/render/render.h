/*
 * Pixel renderers: a rectangle of the draw buffer (palette indexes) to host
 * pixels of 8, 16, 24 or 32 bits, plain, doubled, smoothed with Scale2x or
 * mixed like a PAL television. One function per kind and depth; the
 * functions of one kind differ only in how a target pixel is stored.
 *
 * The request has been clipped by the dispatch (video_render_dispatch), so
 * the rectangle's own source pixels are inside the draw buffer; neighbours
 * outside it (the line above and below, columns left and right) repeat the
 * edge pixel instead of reading past the buffer.
 *
 * The renderers that double lines take the scan-line flag: with it off,
 * every even target line is filled with physical_colors[0].
 */
#pragma once

#include "video/video.h"

// plain
void video_render_1x1_8(VideoRenderColorTables *tables, const VideoRenderJob *job);
void video_render_1x1_16(VideoRenderColorTables *tables, const VideoRenderJob *job);
void video_render_1x1_24(VideoRenderColorTables *tables, const VideoRenderJob *job);
void video_render_1x1_32(VideoRenderColorTables *tables, const VideoRenderJob *job);

// lines doubled
void video_render_1x2_8(VideoRenderColorTables *tables, const VideoRenderJob *job, int scanlines);
void video_render_1x2_16(VideoRenderColorTables *tables, const VideoRenderJob *job, int scanlines);
void video_render_1x2_24(VideoRenderColorTables *tables, const VideoRenderJob *job, int scanlines);
void video_render_1x2_32(VideoRenderColorTables *tables, const VideoRenderJob *job, int scanlines);

// columns and lines doubled
void video_render_2x2_8(VideoRenderColorTables *tables, const VideoRenderJob *job, int scanlines);
void video_render_2x2_16(VideoRenderColorTables *tables, const VideoRenderJob *job, int scanlines);
void video_render_2x2_24(VideoRenderColorTables *tables, const VideoRenderJob *job, int scanlines);
void video_render_2x2_32(VideoRenderColorTables *tables, const VideoRenderJob *job, int scanlines);

// Scale2x: doubled and smoothed along edges
void video_render_scale2x_8(VideoRenderColorTables *tables, const VideoRenderJob *job);
void video_render_scale2x_16(VideoRenderColorTables *tables, const VideoRenderJob *job);
void video_render_scale2x_24(VideoRenderColorTables *tables, const VideoRenderJob *job);
void video_render_scale2x_32(VideoRenderColorTables *tables, const VideoRenderJob *job);

// PAL emulation through the pair palette: the pixel's colour with the chroma of
// the pixel above-left
void video_render_pal_1x1_8(VideoRenderColorTables *tables, const VideoRenderJob *job);
void video_render_pal_1x1_16(VideoRenderColorTables *tables, const VideoRenderJob *job);
void video_render_pal_1x1_24(VideoRenderColorTables *tables, const VideoRenderJob *job);
void video_render_pal_1x1_32(VideoRenderColorTables *tables, const VideoRenderJob *job);

// the same, doubled
void video_render_pal_2x2_8(VideoRenderColorTables *tables, const VideoRenderJob *job, int scanlines);
void video_render_pal_2x2_16(VideoRenderColorTables *tables, const VideoRenderJob *job, int scanlines);
void video_render_pal_2x2_24(VideoRenderColorTables *tables, const VideoRenderJob *job, int scanlines);
void video_render_pal_2x2_32(VideoRenderColorTables *tables, const VideoRenderJob *job, int scanlines);

// PAL emulation from the YUV tables (16 and 32 bits): luma blurred over three
// pixels, chroma averaged over four pixels of this line and the line above
void video_render_yuv_1x1_16(VideoRenderColorTables *tables, const VideoRenderJob *job);
void video_render_yuv_1x1_32(VideoRenderColorTables *tables, const VideoRenderJob *job);
void video_render_yuv_2x2_16(VideoRenderColorTables *tables, const VideoRenderJob *job, int scanlines);
void video_render_yuv_2x2_32(VideoRenderColorTables *tables, const VideoRenderJob *job, int scanlines);
